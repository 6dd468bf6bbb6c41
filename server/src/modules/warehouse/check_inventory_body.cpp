#include "modules/warehouse/check_inventory_body.hpp"

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// 1 or 2 as a number, or as a text that reads as one once trimmed.
std::optional<std::int64_t> check_status_of(const Json* value) {
  if (value == nullptr) return std::nullopt;
  std::optional<double> number;
  if (value->is_number()) {
    number = value->get<double>();
  } else if (value->is_string()) {
    number = parse_decimal_number(trim_unicode_whitespace(value->get_ref<const std::string&>()));
  }
  if (number && (*number == 1 || *number == 2)) return static_cast<std::int64_t>(*number);
  return std::nullopt;
}

bool is_check_line(const Json& line) {
  if (!line.is_object()) return false;
  for (auto it = line.begin(); it != line.end(); ++it) {
    const std::string& key = it.key();
    if (key == "productId") {
      if (!it->is_string()) return false;
    } else if (key == "quantity" || key == "appInventory") {
      if (!is_json_number_like(*it)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool is_text_list(const Json& value) {
  if (!value.is_array()) return false;
  for (const Json& item : value) {
    if (!item.is_string()) return false;
  }
  return true;
}

}  // namespace

Result<CheckInventoryBody> read_check_inventory_body(Json& body) {
  if (!body.is_object()) return fail_code("validate");
  CheckInventoryBody out;
  auto status = check_status_of(member_of(body, "status"));
  if (!status) return fail_code("validate");
  out.status = *status;
  Json* lines = body.contains("lines") ? &body["lines"] : nullptr;
  if (lines == nullptr || !lines->is_array() || lines->size() > kMaxCheckLines) return fail_code("validate");
  for (const Json& line : *lines) {
    if (!is_check_line(line)) return fail_code("validate");
  }
  out.lines = std::move(*lines);
  if (const Json* id = member_of(body, "checkId"); id != nullptr && !id->is_null()) {
    if (!id->is_string() || id->get_ref<const std::string&>().empty()) return fail_code("validate");
    out.checkId = id->get<std::string>();
  }
  if (const Json* note = member_of(body, "note")) {
    if (!note->is_null() && !note->is_string()) return fail_code("validate");
    out.note = *note;
  }
  if (const Json* images = member_of(body, "noteImages")) {
    if (!is_text_list(*images)) return fail_code("validate");
    out.noteImages = *images;
  }
  return out;
}

Result<std::string> read_check_id_body(Json& body) {
  auto id = nonempty_text_member(body, "checkId");
  if (!id) return fail_code("validate");
  return std::move(*id);
}

Result<std::string> read_check_id_query(const QueryParams& query) {
  const std::string* id = query.get("checkId");
  if (id == nullptr || id->empty()) return fail_code("validate");
  return *id;
}

}  // namespace mirel

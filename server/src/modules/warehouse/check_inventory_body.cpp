/*
 * Turns the bodies and the query of the stock-check routes into typed values, without the store.
 * For a creation, the rule table checks the top-level fields first, and the code after it relies
 * on that when it indexes and converts them.
 */
#include "modules/warehouse/check_inventory_body.hpp"

#include "http/field_rules.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr double kCheckStatuses[] = {1, 2};  // complete, save

// The lines' own shape and count are checked after the table.
constexpr FieldRule kCheckInventoryRules[] = {
    {.name = "status", .kind = FieldKind::NumberOneOf, .required = true, .allowed = kCheckStatuses},
    {"lines", FieldKind::List, true, false},
    {"checkId", FieldKind::NonEmptyText, false, true},
    {"note", FieldKind::Text, false, true},
    {"noteImages", FieldKind::TextList, false, false},
};

// Any unknown key refuses the line, while an empty object passes, since no key is required.
bool is_check_line(const Json& line) {
  if (!line.is_object()) return false;
  for (auto it = line.begin(); it != line.end(); ++it) {
    const std::string& key = it.key();
    if (key == "productId") {
      if (!it->is_string()) return false;
    } else if (key == "quantity" || key == "appInventory") {
      if (!read_rule_number(*it)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<CheckInventoryBody> read_check_inventory_body(Json& body) {
  if (auto ok = check_fields(body, kCheckInventoryRules); !ok) return fail(ok.error());
  Json& lines = body["lines"];
  // The size is tested before the walk, so an oversized list is refused without looking at its
  // lines: 100 pass, 101 do not.
  if (lines.size() > kMaxCheckLines) return fail_code("validate");
  for (const Json& line : lines) {
    if (!is_check_line(line)) return fail_code("validate");
  }
  CheckInventoryBody out;
  // The dereference relies on the table having accepted status as a number; a text "2" becomes 2.
  out.status = static_cast<std::int64_t>(*read_rule_number(body["status"]));
  out.lines = std::move(lines);
  // A null id counts as none, whereas a null note is kept below, so that saving can overwrite an
  // earlier note with null.
  if (const Json* id = member_of(body, "checkId"); id != nullptr && !id->is_null())
    out.checkId = id->get<std::string>();
  if (const Json* note = member_of(body, "note")) out.note = *note;
  if (const Json* images = member_of(body, "noteImages")) out.noteImages = *images;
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

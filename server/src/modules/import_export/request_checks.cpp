#include "modules/import_export/request_checks.hpp"

#include <algorithm>
#include <cmath>

#include "modules/import_export/import_order_record.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

Result<Json> pick_import_body_fields(const Json& body, std::initializer_list<std::string_view> keys) {
  if (!body.is_object()) return fail_validate();
  Json out = Json::object();
  for (auto it = body.begin(); it != body.end(); ++it) {
    if (std::find(keys.begin(), keys.end(), std::string_view(it.key())) != keys.end()) out[it.key()] = it.value();
  }
  return out;
}

bool is_numeric_value(const Json& value) {
  if (value.is_number()) return true;
  if (!value.is_string()) return false;
  return is_number_like(trim_unicode_whitespace(value.get_ref<const std::string&>()));
}

Status require_nonempty_text(const Json& body, std::string_view key) {
  const Json& value = field_or_null(body, key);
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return fail_validate();
  return {};
}

Status require_numeric_fields(const Json& body, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (!is_numeric_value(field_or_null(body, key))) return fail_validate();
  }
  return {};
}

Status validate_optional_numeric_field(const Json& body, std::string_view key) {
  const Json& value = field_or_null(body, key);
  if (!value.is_null() && !is_numeric_value(value)) return fail_validate();
  return {};
}

Status require_numeric_money_pay(const Json& object) { return require_numeric_fields(object, {"moneyPay"}); }

Status require_payable_money_pay(const Json& object) {
  if (auto ok = require_numeric_money_pay(object); !ok) return ok;
  const double amount = number_field(object, "moneyPay");
  if (!std::isfinite(amount) || amount < 0) return fail_validate();
  return {};
}

Result<std::optional<std::string>> validate_body_time(const Json& body) {
  const Json& time = field_or_null(body, "time");
  if (time.is_null()) return std::optional<std::string>();
  auto canonical = normalize_time_value(time);
  if (!canonical) return fail_validate();
  auto limit = format_time_millis(get_now_millis() + 600 * 1000);
  if (limit && !(*canonical < *limit)) return fail_validate();
  return canonical;
}

Result<std::string> require_body_time(const Json& body) {
  auto time = validate_body_time(body);
  if (!time) return fail(time.error());
  if (!*time) return fail_validate();
  return **time;
}

Status validate_optional_text_field(const Json& body, std::string_view key, bool limited) {
  const Json& value = field_or_null(body, key);
  if (value.is_null()) return {};
  if (!value.is_string()) return fail_validate();
  if (limited && utf8_to_u32(value.get_ref<const std::string&>()).size() > 50) return fail_validate();
  return {};
}

namespace {

bool is_line_shape_ok(const Json& line) {
  if (!line.is_object()) return false;
  const Json& product_id = field_or_null(line, "productId");
  if (!product_id.is_string() || product_id.get_ref<const std::string&>().empty()) return false;
  for (std::string_view key : {"priceCost", "quantity", "netAmount", "productAmount", "priceAfter"}) {
    const Json& value = field_or_null(line, key);
    if (!value.is_null() && !is_numeric_value(value)) return false;
  }
  return true;
}

}  // namespace

Result<Json> validate_order_lines_shape(const Json& body, std::string_view lines_key) {
  const Json& lines = field_or_null(body, lines_key);
  if (!lines.is_array() || lines.size() > 100) return fail_validate();
  for (const Json& line : lines) {
    if (!is_line_shape_ok(line)) return fail_validate();
  }
  return lines;
}

std::vector<std::string> line_product_ids_in_order(const Json& lines) {
  std::vector<std::string> ids;
  if (!lines.is_array()) return ids;
  ids.reserve(lines.size());
  for (const Json& line : lines) {
    const Json& id = field_or_null(line, "productId");
    ids.push_back(id.is_string() ? id.get<std::string>() : std::string());
  }
  return ids;
}

Json strip_null_fields(const Json& value) {
  Json out = Json::object();
  if (!value.is_object()) return out;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!it.value().is_null()) out[it.key()] = it.value();
  }
  return out;
}

std::optional<std::string> read_time_query_param(const QueryParams& query, const std::string& name) {
  const std::string* text = query.get(name);
  if (!text || text->empty()) return std::nullopt;
  if (auto canonical = normalize_time_value(Json(*text))) return canonical;
  return *text;
}

Json build_context_data(const Session& session, bool skip_refund_on_cancel) {
  Json context = {{"shopId", session.shopId}, {"employeeId", session.ownerId}};
  if (skip_refund_on_cancel) context["skipRefundOnCancel"] = true;
  return context;
}

Json line_product_type(const Json& product) {
  const Json& type = field_or_null(product, "type");
  if (read_json_f64(type) == 1 && truthy_field(product, "containId")) return 5;
  if (type.is_null()) return 1;
  return type;
}

}  // namespace mirel

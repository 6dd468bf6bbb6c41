/*
 * Turns loosely typed request JSON into values the handlers can use, and refuses what does not
 * fit. The body functions return a Result that carries the refusal, while the helpers for ids,
 * null members, context and product type cannot fail and give a default instead. require_body_time
 * builds on validate_body_time, and the shape check of the lines comes before code that relies on
 * their productId.
 */
#include "modules/import_export/request_checks.hpp"

#include <algorithm>

#include "modules/import_export/import_order_record.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

Result<Json> pick_import_body_fields(const Json& body, std::initializer_list<std::string_view> keys) {
  if (!body.is_object()) return fail_validate();
  Json out = Json::object();
  for (auto it = body.begin(); it != body.end(); ++it) {
    // A member that is not listed is dropped without a refusal, and a listed one that is absent is
    // not added.
    if (std::find(keys.begin(), keys.end(), std::string_view(it.key())) != keys.end()) out[it.key()] = it.value();
  }
  return out;
}

Status require_payable_money_pay(const Json& object) {
  return check_fields(object, std::span<const FieldRule>(&kPayableMoneyPayRule, 1));
}

Result<std::optional<std::string>> validate_body_time(const Json& body) {
  const Json& time = field_or_null(body, "time");
  if (time.is_null()) return std::optional<std::string>();
  auto canonical = normalize_time_value(time);
  if (!canonical) return fail_validate();
  // Allows a client clock to run up to ten minutes ahead. Comparing texts works because both sides
  // are in the canonical form; a time equal to the limit is refused.
  auto limit = format_time_millis(get_now_millis() + 600 * 1000);
  if (limit && !(*canonical < *limit)) return fail_validate();
  return canonical;
}

Result<std::string> require_body_time(const Json& body) {
  auto time = validate_body_time(body);
  if (!time) return fail(time.error());
  // The outer Result holds a refusal and the inner optional a missing time, hence the two tests
  // and the double dereference below.
  if (!*time) return fail_validate();
  return **time;
}

namespace {

constexpr FieldRule kImportLineShapeRules[] = {
    {"productId", FieldKind::NonEmptyText, true, false}, {"priceCost", FieldKind::Number, false, true},
    {"quantity", FieldKind::Number, false, true},        {"netAmount", FieldKind::Number, false, true},
    {"productAmount", FieldKind::Number, false, true},   {"priceAfter", FieldKind::Number, false, true},
};

}  // namespace

Result<Json> validate_order_lines_shape(const Json& body, std::string_view lines_key) {
  const Json& lines = field_or_null(body, lines_key);
  // A missing key reads as null and is refused here. An empty list passes, as do 100 lines; 101 do
  // not.
  if (!lines.is_array() || lines.size() > 100) return fail_validate();
  for (const Json& line : lines) {
    if (!line.is_object()) return fail_validate();
    if (auto ok = check_fields(line, kImportLineShapeRules); !ok) return fail(ok.error());
  }
  return lines;
}

// Gives one entry per line, so position i in the result belongs to line i.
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

// Only top-level nulls are removed; a null inside a nested object or list stays.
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
  // Text that is not a time is handed on unchanged, so this function never refuses a query.
  if (auto canonical = normalize_time_value(Json(*text))) return canonical;
  return *text;
}

Json build_context_data(const Session& session, bool skip_refund_on_cancel) {
  // employeeId is filled from the session's ownerId. skipRefundOnCancel is left out, not set to
  // false, when it was not asked for.
  Json context = {{"shopId", session.shopId}, {"employeeId", session.ownerId}};
  if (skip_refund_on_cancel) context["skipRefundOnCancel"] = true;
  return context;
}

Json line_product_type(const Json& product) {
  const Json& type = field_or_null(product, "type");
  // This test comes first because it overrides the stored type: type 1 with a containId gives 5,
  // without one 1, while type 2 with a containId stays 2.
  if (read_json_f64(type) == 1 && truthy_field(product, "containId")) return 5;
  if (type.is_null()) return 1;
  return type;
}

}  // namespace mirel

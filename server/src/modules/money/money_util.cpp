#include "modules/money/money_util.hpp"

#include <cmath>
#include <unordered_map>

#include "modules/money/book_kinds.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

bool read_finite_money_number(const Json& value, double& out) {
  if (value.is_number()) {
    out = value.get<double>();
    return std::isfinite(out);
  }
  if (!value.is_string()) return false;
  auto parsed = parse_decimal_number(trim_unicode_whitespace(value.get_ref<const std::string&>()));
  if (!parsed || !std::isfinite(*parsed)) return false;
  out = *parsed;
  return true;
}

namespace {

bool is_nonempty_text(const Json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); }

bool is_text_list(const Json& v) {
  if (!v.is_array()) return false;
  for (const Json& item : v)
    if (!item.is_string()) return false;
  return true;
}

bool is_not_future_time(const Json& v) {
  auto ms = time_value_to_millis(v);
  return ms && *ms < get_now_millis() + 600000;
}

bool is_one_of(const Json& v, std::span<const std::int64_t> allowed) {
  double x = 0;
  if (!read_finite_money_number(v, x)) return false;
  for (std::int64_t a : allowed)
    if (x == static_cast<double>(a)) return true;
  return false;
}

bool passes(const MoneyFieldRule& rule, const Json& v) {
  double x = 0;
  switch (rule.kind) {
    case MoneyFieldKind::Number:
      return read_finite_money_number(v, x);
    case MoneyFieldKind::NonNegativeNumber:
      return read_finite_money_number(v, x) && x >= 0;
    case MoneyFieldKind::Text:
    case MoneyFieldKind::Id:
      return is_nonempty_text(v);
    case MoneyFieldKind::NullableText:
    case MoneyFieldKind::NullableId:
      return v.is_string();
    case MoneyFieldKind::Time:
      return normalize_time_value(v).has_value();
    case MoneyFieldKind::NotFutureTime:
      return is_not_future_time(v);
    case MoneyFieldKind::Boolean:
      return is_bool_like(v);
    case MoneyFieldKind::TextList:
      return is_text_list(v);
    case MoneyFieldKind::Object:
      return v.is_object();
    case MoneyFieldKind::OneOf:
      return is_one_of(v, rule.allowed);
  }
  return false;
}

bool accepts_null(MoneyFieldKind kind) {
  return kind == MoneyFieldKind::NullableText || kind == MoneyFieldKind::NullableId;
}

}  // namespace

Result<Json> validate_money_body(const Json& body, std::span<const MoneyFieldRule> rules) {
  Json out = Json::object();
  for (const MoneyFieldRule& rule : rules) {
    const Json* value = member_of(body, rule.key);
    if (!value) {
      if (rule.required) return fail_code("validate");
      continue;
    }
    if (value->is_null() ? !accepts_null(rule.kind) : !passes(rule, *value)) return fail_code("validate");
    out[std::string(rule.key)] = *value;
  }
  return out;
}

namespace {
Result<std::optional<Json>> find_contact(DbConn& conn, const Json& contact_id, std::string_view shop_id,
                                         bool active_only) {
  if (!contact_id.is_string()) return std::optional<Json>();
  std::vector<StoreFilter> filters = {StoreFilter::Eq("contactId", contact_id),
                                      StoreFilter::Eq("shopId", Json(shop_id))};
  if (active_only) filters.push_back(StoreFilter::Eq("active", true));
  return select_first_row(conn, "Contacts", std::move(filters));
}
}  // namespace

Result<std::optional<Json>> find_active_contact(DbConn& conn, const Json& contact_id, std::string_view shop_id) {
  return find_contact(conn, contact_id, shop_id, true);
}

Result<std::optional<Json>> find_shop_contact(DbConn& conn, const Json& contact_id, std::string_view shop_id) {
  return find_contact(conn, contact_id, shop_id, false);
}

bool is_pay_book_payment(const Json& row) {
  std::int64_t type = integer_field(row, "type");
  return type == kShopPaysContact || type == kContactPaysShop;
}

Status attach_related_records(DbConn& conn, std::vector<Json>& rows, std::string_view attach_key,
                              std::string_view table, FieldName local_key, FieldName foreign_key,
                              std::initializer_list<FieldName> columns) {
  std::vector<Json> keys;
  for (const Json& row : rows)
    if (const Json* key = member_of(row, local_key); key && key->is_string()) keys.push_back(*key);
  std::vector<FieldName> selected(columns);
  bool listed = false;
  for (FieldName c : columns) listed = listed || c == foreign_key;
  if (!listed) selected.push_back(foreign_key);
  auto related = select_rows(
      conn, table,
      StoreQuery{.filters = {StoreFilter::In(foreign_key, std::move(keys))}, .columns = std::move(selected)});
  if (!related) return fail(related.error());
  std::unordered_map<std::string, const Json*> by_key;
  for (const Json& r : *related) by_key[text_member(r, foreign_key)] = &r;
  for (Json& row : rows) {
    Json attached = nullptr;
    const Json* key = member_of(row, local_key);
    if (key && key->is_string()) {
      if (auto it = by_key.find(key->get<std::string>()); it != by_key.end()) {
        attached = Json::object();
        for (FieldName c : columns) attached[std::string(c.view())] = field_or_null(*it->second, c);
      }
    }
    row[std::string(attach_key)] = std::move(attached);
  }
  return {};
}

std::int64_t page_index_from_query(const Json& query) {
  const Json* page = member_of(query, "page");
  if (!page) return 0;
  std::int64_t p = read_integer_or_zero(*page);
  return p > 0 ? p - 1 : 0;
}

}  // namespace mirel

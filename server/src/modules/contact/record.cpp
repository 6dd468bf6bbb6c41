#include "modules/contact/record.hpp"

#include <algorithm>

#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "schema/model.hpp"
#include "store/records.hpp"
#include "text/codes.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

constexpr FieldName kFixedColumns[] = {
    "contactId",
    "fullName",
    "avatar",
    "address",
    "rewardPoint",
    "countUsedPromotion",
    "yearUsedBirthday",
    "timeUsedReminder",
    "defaultWholesale",
    "contactCode",
    "priceListId",
    "lastVisited",
    "textNote",
    "labelIds",
    "groupId",
    "phone",
    "socialNetwork",
    "extraPhones",
    "isSupplier",
    "isCustomer",
    "numberOfVisit",
    "noReceivedOrder",
    "noDeliveringOrder",
    "noPreOrder",
    "noWaitingOrder",
    "spendMoney",
    "debtFromBuyer",
    "debtFromSeller",
    "remindTimeDebt",
    "debtGoodsFromBuyer",
    "debtGoodsFromSeller",
    "lastTimeSupply",
    "notes",
    "noSupply",
    "supplyMoney",
};

}  // namespace

std::string contact_id_text(const Json& object) {
  return json_text_whole_as_integer_or_undefined(member_of(object, "contactId"));
}

std::string order_display_code_text(const Json& order) {
  if (!order.is_object()) return "undefined";
  const Json* option = member_of(order, "optionOrderCode");
  if (is_json_truthy(option)) return json_text_whole_as_integer_or_undefined(option);
  return json_text_whole_as_integer_or_undefined(member_of(order, "orderCode"));
}

std::string join_with_spaces(const std::vector<std::string>& texts) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined.push_back(' ');
    joined += texts[i];
  }
  return joined;
}

std::int64_t contact_name_length(std::string_view name) {
  auto chars = static_cast<std::int64_t>(utf8_to_u32(trim_unicode_whitespace(name)).size());
  return std::max<std::int64_t>(chars, 1);
}

std::string build_contact_search_text(std::initializer_list<const Json*> values) {
  std::vector<std::optional<std::string>> texts;
  texts.reserve(values.size());
  for (const Json* value : values) {
    if (!value || value->is_null())
      texts.emplace_back();
    else
      texts.emplace_back(json_text_whole_as_integer_or_undefined(value));
  }
  std::vector<std::optional<std::string_view>> parts(texts.begin(), texts.end());
  return normalize_search_text(parts);
}

std::string contact_search_text_of(const Json& record) {
  Json extra_phones;  // null: no part
  const Json* extra = member_of(record, "extraPhones");
  if (extra && !extra->is_null()) {
    extra_phones = join_with_spaces(strings_from_json_array(extra));
  }
  return build_contact_search_text({member_of(record, "phone"), member_of(record, "fullName"),
                                    member_of(record, "textNote"), &extra_phones, member_of(record, "contactCode")});
}

std::vector<FieldName> contact_columns_plus(std::span<const FieldName> extra) {
  std::vector<FieldName> columns(std::begin(kFixedColumns), std::end(kFixedColumns));
  for (FieldName name : extra)
    if (std::find(columns.begin(), columns.end(), name) == columns.end()) columns.push_back(name);
  return columns;
}

void drop_undeclared_members(Json& record) {
  if (!record.is_object()) return;
  for (const Field& field : lookup_model(kContactsTable).fields) {
    if (field.storage() != StoreAs::Cols) continue;
    auto it = record.find(field.name);
    if (it == record.end() || !it->is_object()) continue;
    Json kept = Json::object();
    for (const Key& key : field.keys)
      if (auto member = it->find(key.name); member != it->end()) kept[key.name] = *member;
    *it = std::move(kept);
  }
}

Result<std::optional<Json>> load_active_contact(DbConn& conn, std::string_view contact_id, std::string_view shop_id,
                                                std::optional<std::vector<FieldName>> columns) {
  auto rows = select_rows(conn, kContactsTable,
                          StoreQuery{.limit = 1,
                                     .filters = {F::Eq("contactId", std::string(contact_id)),
                                                 F::Eq("shopId", std::string(shop_id)), F::Eq("active", true)},
                                     .columns = std::move(columns)});
  if (!rows) return fail(rows.error());
  if (rows->empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(rows->front()));
}

Result<std::optional<Json>> find_contact_by_id_only(DbConn& conn, std::string_view contact_id) {
  return select_first_row(conn, kContactsTable, {F::Eq("contactId", std::string(contact_id))});
}

Result<std::int64_t> update_contact_by_id(DbConn& conn, std::string_view contact_id, const Json& changes) {
  if (!changes.is_object() || changes.empty()) return 0;
  return update_rows(conn, kContactsTable, changes, {F::Eq("contactId", std::string(contact_id))});
}

Result<std::string> generate_unique_contact_code(DbConn& conn, std::string_view shop_id) {
  for (;;) {
    std::string code = make_short_code();
    // On the (shopId, contactCode) index: a draw reads only its holders.
    auto used = select_rows(conn, kContactsTable,
                            StoreQuery{.limit = 1,
                                       .filters = {F::Eq("shopId", std::string(shop_id)), F::Eq("contactCode", code),
                                                   F::Eq("active", true)},
                                       .columns = std::vector<FieldName>{"contactId"},
                                       .index = {"shopId", "contactCode"}});
    if (!used) return fail(used.error());
    if (used->empty()) return code;
  }
}

}  // namespace mirel

/*
 * Gives the money handlers their contact lookups, the loading of one goods-debt entry, the joining
 * of related records and the page index. The contact lookups all go through find_contact and
 * differ in the active filter and in how they report a missing row. load_debt_goods_entry builds
 * on attach_related_records, which fetches the related rows in one query and matches them in
 * memory.
 */
#include "modules/money/money_util.hpp"

#include <unordered_map>

#include "modules/money/book_kinds.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {
// An id that is not text gives an empty success, not an error, so callers can pass a payload field
// on unchecked.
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

// Folds "no row" into JSON null, which leaves store errors as the only failure.
Result<Json> contact_row_or_null(DbConn& conn, const Json& contact_id, std::string_view shop_id, bool active_only) {
  auto found = find_contact(conn, contact_id, shop_id, active_only);
  if (!found) return fail(found.error());
  return *found ? std::move(**found) : Json();
}

Result<std::optional<Json>> load_debt_goods_entry(DbConn& conn, std::string_view debt_goods_id,
                                                  std::string_view shop_id) {
  auto found = select_first_row(conn, "DebtGoods",
                                {StoreFilter::Eq("debtGoodsId", std::string(debt_goods_id)),
                                 StoreFilter::Eq("shopId", std::string(shop_id))});
  if (!found) return fail(found.error());
  if (!*found) return std::optional<Json>();
  // attach_related_records works on a list, so the single row is wrapped in one and taken out
  // again afterwards.
  std::vector<Json> rows{std::move(**found)};
  if (auto st = attach_related_records(conn, rows, "Contact", "Contacts", "contactId", "contactId",
                                       {"phone", "fullName", "contactId", "debtFromSeller", "debtFromBuyer"});
      !st)
    return fail(st.error());
  if (auto st = attach_related_records(conn, rows, "Product", "Products", "productId", "productId",
                                       {"productId", "variantImages", "images", "productName", "skuCode", "unit",
                                        "unitBase", "ratioToBaseUnit", "properties"});
      !st)
    return fail(st.error());
  Json& entry = rows.front();
  const std::int64_t type = integer_field(entry, "type");
  if (type == kShopOwesGoods || type == kContactOwesGoods) entry["historyPay"] = Json::array();
  return std::optional<Json>(std::move(entry));
}

bool is_pay_book_payment(const Json& row) {
  std::int64_t type = integer_field(row, "type");
  return type == kShopPaysContact || type == kContactPaysShop;
}

Status attach_related_records(DbConn& conn, std::vector<Json>& rows, std::string_view attach_key,
                              std::string_view table, FieldName local_key, FieldName foreign_key,
                              std::initializer_list<FieldName> columns) {
  // Rows without a text key add nothing to the query but still get a null in the loop below. Keys
  // are not deduplicated; an IN list gives the same rows either way.
  std::vector<Json> keys;
  for (const Json& row : rows)
    if (const Json* key = member_of(row, local_key); key && key->is_string()) keys.push_back(*key);
  std::vector<FieldName> selected(columns);
  // The foreign key is needed to index the result even when the caller did not ask for it. With
  // columns {phone} and foreign key contactId both are selected, yet only phone is attached,
  // because the copy loop goes over `columns`.
  bool listed = false;
  for (FieldName c : columns) listed = listed || c == foreign_key;
  if (!listed) selected.push_back(foreign_key);
  auto related = select_rows(
      conn, table,
      StoreQuery{.filters = {StoreFilter::In(foreign_key, std::move(keys))}, .columns = std::move(selected)});
  if (!related) return fail(related.error());
  // The pointers refer to rows inside `related`, which must stay alive and unchanged while the map
  // is used. If two records share a foreign key, the later one wins.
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

// Page 3 gives 2 and page 1 gives 0; 0 and negative pages give 0 as well. Testing p > 0 before
// subtracting also keeps the smallest integer from overflowing.
std::int64_t page_index_from_query(const Json& query) {
  const Json* page = member_of(query, "page");
  if (!page) return 0;
  std::int64_t p = read_integer_or_zero(*page);
  return p > 0 ? p - 1 : 0;
}

}  // namespace mirel

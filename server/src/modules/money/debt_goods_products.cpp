/*
 * Reads the products and live entries that the goods-debt steps depend on, and replaces product
 * copies inside an event payload with current rows.
 */
#include "modules/money/debt_goods_products.hpp"

#include "modules/money/book_kinds.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"

namespace mirel {

Result<std::optional<Json>> find_active_product_by_id(DbConn& conn, const Json& product_id) {
  if (!product_id.is_string()) return std::optional<Json>();
  return select_first_row(conn, "Products",
                          {StoreFilter::Eq("productId", product_id), StoreFilter::Eq("active", true)});
}

// Ids that are inactive or belong to another shop give no row, so the result can be shorter than
// the list; match rows by productId, not by position.
Result<std::vector<Json>> find_active_products_by_ids(DbConn& conn, std::vector<Json> product_ids,
                                                      std::string_view shop_id) {
  return select_rows(
      conn, "Products",
      StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                             StoreFilter::In("productId", std::move(product_ids)), StoreFilter::Eq("active", true)}});
}

Result<bool> count_contact_debt_goods(DbConn& conn, std::string_view shop_id, const Json& contact_id) {
  auto n = count_rows_where(conn, "DebtGoods",
                            {StoreFilter::Eq("contactId", contact_id), StoreFilter::Eq("shopId", std::string(shop_id)),
                             StoreFilter::Eq("aliveStatus", kAlive)});
  if (!n) return fail(n.error());
  // The count is reduced to yes or no, and deleted entries do not weigh in.
  return *n > 0;
}

namespace {

Status refresh_product(DbConn& conn, Json& slot) {
  auto row = find_active_product_by_id(conn, field_or_null(slot, "productId"));
  if (!row) return fail(row.error());
  // The productId has been read by now, so the slot can be overwritten. A slot that turns null is
  // no longer an object and is skipped if the payload is refreshed again.
  slot = *row ? std::move(**row) : Json();
  return {};
}

}  // namespace

Status attach_products_to_map_products(DbConn& conn, Json& payload) {
  if (!payload.is_object()) return {};
  if (auto it = payload.find("product"); it != payload.end() && it->is_object())
    if (auto st = refresh_product(conn, *it); !st) return st;
  // Values are replaced through references while the keys stay, so the map keeps its size even
  // when a product is gone.
  if (auto it = payload.find("mapProducts"); it != payload.end() && it->is_object())
    for (auto& [key, value] : it->items())
      if (value.is_object())
        if (auto st = refresh_product(conn, value); !st) return st;
  return {};
}

}  // namespace mirel

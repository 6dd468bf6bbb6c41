/*
 * Each public function builds an object of column names and new values and hands it to one shared
 * helper, which runs the update. Values go in as given, so callers must pass them in the form the
 * columns hold.
 */
#include "modules/product/row_links.hpp"

#include <string>
#include <utility>

#include "modules/product/product_table.hpp"
#include "store/records.hpp"

namespace mirel {

namespace {

// Drops what update_rows gives on success, so callers learn only whether it failed.
Status write_product_row(DbConn& conn, const Json& product_id, const Json& changes) {
  auto written = update_rows(conn, kProductsTable, changes, {StoreFilter::Eq("productId", product_id)});
  if (!written) return fail(written.error());
  return {};
}

}  // namespace

Status write_product_goods_debt(DbConn& conn, const Json& product_id, const Json& from_seller, const Json& from_buyer) {
  Json changes = Json::object();
  changes["debtGoodsFromSeller"] = from_seller;
  changes["debtGoodsFromBuyer"] = from_buyer;
  return write_product_row(conn, product_id, changes);
}

// Both columns go into one update, so neither is written without the other.
Status write_product_price_lists(DbConn& conn, const Json& product_id, Json ids, Json data) {
  return write_product_row(conn, product_id,
                           Json{{"priceListIds", std::move(ids)}, {"priceListData", std::move(data)}});
}

Status link_recall_product(DbConn& conn, std::string_view full_id, std::string_view empty_id) {
  return write_product_row(conn, Json(std::string(full_id)), Json{{"recallId", std::string(empty_id)}});
}

}  // namespace mirel

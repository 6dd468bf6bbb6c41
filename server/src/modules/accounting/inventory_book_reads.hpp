#pragma once
// The readers of the stored inventory book: the product list of a quarter,
// one product's lines, and the goods-out lines of the cost book; each line
// dressed with its document code and a readable note.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// Document id to document code for the rows' referFromId/referFromName:
// sales, rentals, repairs and returns from SellOrders (optionOrderCode, else
// orderCode), goods issues from ExportOrders, and purchases from
// ImportOrders only when `with_goods_in`. One IN-query per table at most.
Result<std::unordered_map<std::string, std::string>> load_tax_order_codes(DbConn& conn, const std::vector<Json>& rows,
                                                                           bool with_goods_in);
// The note of a book line ("Xuất kho đơn bán hàng {code}"); purchases and
// returns have their labels only `with_goods_in`; any other kind gives the
// code itself.
std::string make_tax_line_note(std::string_view kind, std::string_view code, bool with_goods_in);
// Product id to {productId, productName, properties, unit} of the shop's
// products (inactive ones too).
Result<Json> load_tax_products(DbConn& conn, std::string_view shop_id, const std::vector<std::string>& product_ids);

struct TaxBookPageQuery {
  std::string tax_time_key;
  std::int64_t page_index = 0;
  std::string product_id;    // the detail
  bool negative_only = false;  // the list: needCheck=true
};
Result<TaxBookPageQuery> read_tax_book_page_query(const QueryParams& query);

// GET s2d: {statisticInfo, products}.
Result<Json> list_inventory_book(DbConn& conn, const Session& session, const TaxBookPageQuery& query);
// GET s2dDetail: {statisticInfo, orders}.
Result<Json> inventory_book_detail(DbConn& conn, const Session& session, const TaxBookPageQuery& query);
// GET s2cPriceCost: {statisticInfo, orders}.
Result<Json> list_goods_out_costs(DbConn& conn, const Session& session, const TaxBookPageQuery& query);

}  // namespace mirel

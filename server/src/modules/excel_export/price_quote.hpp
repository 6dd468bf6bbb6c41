#pragma once
// The price quote: one printable sheet "Báo giá" with the shop's letterhead
// and logo, a customer block left blank for writing by hand, one line per
// chosen product (picture, code, name, unit, unit price by the named price
// list, quantity, amount), the totals, the amount in words, and the notes,
// signature and thank-you lines. Unlike the other exports it builds the
// workbook after the shop and the products are read (on the route's read
// snapshot, store/read_snapshot.hpp), since it reads picture files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/session.hpp"
#include "modules/excel_export/prepared_export.hpp"
#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

// A checked quote body: priceListId an integer JSON number that fits int64
// (1.0 and texts refused), mapQuantities an object of at most 50 keys
// (product id -> quantity); anything else "validate". The keys stay in body
// order.
struct PriceQuoteInput {
  std::int64_t price_list_id = 0;
  Json quantities = Json::object();
};
inline constexpr std::size_t kMaxQuoteProducts = 50;
Result<PriceQuoteInput> read_price_quote_body(const Json& body);

// The shop's Products rows whose productId is one of the ids, in the
// store's own order, every column, active or not (an empty list matches
// none). On the caller's connection.
Result<std::vector<Json>> select_quote_products(DbConn& conn, std::string_view shop_id, const std::vector<Json>& ids);

// What the quote reads: the shop row (load_export_shop:
// INVALID_DATA "Không tìm thấy cửa hàng") and the products named by the
// quantity keys (the database error passes). On the caller's connection.
struct PriceQuoteRows {
  Json shop;
  std::vector<Json> products;
};
Result<PriceQuoteRows> read_price_quote_rows(DbConn& conn, const Session& session, const PriceQuoteInput& input);

// The unit price of a quantity under a price list: a list id above 1
// (compared unsigned, so a negative id too) walks the row's
// priceListData[decimal id] and 1 its arrayPriceWholesales, from the last
// tier back, and takes the price of the first tier whose quantity is at
// most q; else, and when no tier qualifies, the retail price:
// pricePromotion when truthy, else price (numbers read by read_json_f64).
double quote_unit_price(double quantity, const Json& row, std::int64_t price_list_id);

// The `value` of each property (null for an element that is no object or
// has none) as text: null "", a text itself, else its JSON text.
std::vector<std::string> property_value_texts(const Json& properties);

// The filled workbook of the quote, in a temporary file of `exports_dir`;
// pictures come from `images_dir` (a picture that cannot be placed is left
// out). Takes no database lock. The writer's error as INVALID_DATA
// "Lỗi tạo file Excel: {}".
Result<ExportWorkbook> write_price_quote_workbook(const std::filesystem::path& exports_dir,
                                                  const std::filesystem::path& images_dir, const Json& shop,
                                                  const std::vector<Json>& products, const PriceQuoteInput& input);

// The workbook and its name "Bao-Gia-({millis}).xlsx", built without the
// database lock under the shared hold on the data files (the images).
Result<PreparedExport> prepare_price_quote(AppState& state, const PriceQuoteRows& rows, const PriceQuoteInput& input);

}  // namespace mirel

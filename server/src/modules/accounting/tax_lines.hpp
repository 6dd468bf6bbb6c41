#pragma once
// The TaxLines writers, one per order kind, and the deletions of an order's
// rows. A writer is given the shop and the order id; it asks the tax-data
// gate, reads the order, its lines, their breakdowns and products afresh,
// turns every line into entries (tax_entries.hpp), merges and inserts them
// (INSERT OR IGNORE on the key referFromId, productId, taxMoney, taxStock,
// so a second write of the same order adds nothing), applies the recalls of
// sales and rentals, and sets the shop's tax-inventory change mark.
//
// All run on the caller's connection, under its lock and inside its
// transaction; none opens one. The first error ends a writer with the rows
// inserted so far left for the caller's savepoint to undo. A closed gate or a
// missing order is success without effect (and without the change mark).
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/accounting/line_breakdowns.hpp"
#include "modules/accounting/tax_entries.hpp"
#include "store/db.hpp"

namespace mirel {

// The tables a writer reads an order from.
struct OrderTables {
  std::string_view orders;     // "SellOrders", "ImportOrders", "ExportOrders"
  std::string_view lines;      // "SellLines", "ImportLines", "ExportLines"
  std::string_view line_key;   // "orderLineId" or "lineId"
  std::string_view time_column;  // the order's booking time
  // Returns: the column naming the sale whose lines' make-up the order's
  // lines are booked with (sold_line_make_up.hpp); empty for other kinds.
  std::string_view parent_column = {};
};

// One order as a writer reads it.
struct OrderTaxContext {
  Json order;  // the order's booking time (the tables' time column), extraInfo when it has one, the parent column
  std::vector<Json> lines;
  std::unordered_map<std::string, std::vector<Json>> breakdowns_by_line;  // by lineId text
  ProductMap products;
  // The keys of the lines booked by the rental rule among those of another
  // writer: a return's lines that give back a rental's (sold_line_make_up).
  std::unordered_set<std::string> rent_line_keys;
  // With a product cache, the cache's rows in place of `products` (which
  // stays empty); they hold every id the order names, and more.
  const ProductMap* cached_products = nullptr;
  const ProductMap& product_map() const { return cached_products ? *cached_products : products; }
};

// What a caller booking many orders (the one-time build) hands a writer so
// that it reads nothing twice: product rows kept for the whole run, and the
// order's lines when the caller has read them from the writer's lines table
// (in load_order_lines's order, with at least orderLineId or lineId,
// shopId, productId, quantity, netAmount and productType, and a return's
// parentLineId). Empty: the writer reads everything itself.
struct TaxWriteShare {
  ProductRowCache* products = nullptr;
  const std::vector<Json>* lines = nullptr;
};

// The order's lines of the shop (all columns, the store's order), read on
// the lines table's ["orderId"] index whatever the planner's statistics say.
Result<std::vector<Json>> load_order_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                           std::string_view lines_table);

// The order, its lines, their breakdowns (read only when a line is not
// plain) and the products they name; none when the order does not exist.
// With a parent column, the lines that name a line of that order carry the
// sold line's productType and breakdown rows in place of their own, and
// those of a rental's lines are named in rent_line_keys.
Result<std::optional<OrderTaxContext>> load_order_tax_context(DbConn& conn, std::string_view shop_id,
                                                              std::string_view order_id, const OrderTables& tables,
                                                              const TaxWriteShare& share = {});

// The entries of every line; a line in a larger unit is counted in its
// variant's base unit (quantity x ratioToBaseUnit), or, when the base unit's
// row is missing, as the line's own product and quantity; a line named in
// the order's rent_line_keys by the rental rule instead. With a cache,
// base-unit rows are read through it.
Result<std::vector<TaxLineEntry>> build_order_tax_entries(DbConn& conn, const TaxLineContext& context,
                                                          const OrderTaxContext& order, std::string_view line_key,
                                                          bool tax_money, ProductRowCache* cache = nullptr);

// Inserts the entries (INSERT OR IGNORE), one stamp for every row.
Status insert_tax_lines(DbConn& conn, const std::vector<TaxLineEntry>& entries);

// Reduces the order's money-and-stock row of each recalled product by the
// recalled quantity (on their decimals, quantity_left) and money, unless the
// money would go below 0.
Status apply_tax_line_recalls(DbConn& conn, std::string_view shop_id, std::string_view order_id, const Json& recalls);

Status write_sell_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                  const TaxWriteShare& share = {});
// A return made for another order by a recall (extraInfo.referId truthy)
// writes nothing. Its rows book what its parent (parentId) booked for the
// lines given back, at the parent's rates (sold_line_make_up.hpp).
Status write_return_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                    const TaxWriteShare& share = {});
// A rental line is a service at 5 % / 2 % without stock, unless its product
// hasReducedValue (then the product's own rates, with stock) or the line is
// not plain and its breakdown says it holds another product (that product,
// both flags): rent_rule.hpp.
Status write_rent_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                  const TaxWriteShare& share = {});
// Imports (ImportOrders, ImportLines, changeStatusTime, "Import_Order") and
// exports (ExportOrders, ExportLines, time, "Export_Order"): stock only.
Status write_export_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                    std::string_view orders_table, std::string_view lines_table,
                                    std::string_view time_column, std::string_view refer_name,
                                    const TaxWriteShare& share = {});
// The two callers of the above: an import receipt ("Import_Order", by its
// changeStatusTime) and an export voucher ("Export_Order", by its time).
Status write_import_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                    const TaxWriteShare& share = {});
Status write_export_voucher_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                      const TaxWriteShare& share = {});

// With the gate open: deletes the order's TaxLines of that kind and its
// breakdowns, then sets the change mark. A closed gate does nothing.
Status delete_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view refer_name,
                              std::string_view order_id);

// An edited completed sale: with the gate open, its "Sell_Order" lines are
// deleted and written again; a closed gate leaves them as they are.
Status rewrite_sell_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id);
// A received import order re-priced: the same for its "Import_Order" lines.
Status rewrite_import_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id);

}  // namespace mirel

#pragma once
// Line breakdowns: for each line of a booked order, how its product was made
// up at that moment (the ingredients of a complex product or combo with
// their recipe quantities and prices, the product a holder holds and how
// many). The tax lines share a line's money and stock over its components
// from these rows, never from the catalogue's current recipes.
//
// Everything here runs on the caller's connection, under its lock and inside
// its transaction (the event bus's savepoint, or the tax-data build).
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Product records by the text of their productId.
using ProductMap = std::unordered_map<std::string, Json>;

// The order a row belongs to.
struct BreakdownOrder {
  std::string shop_id;
  std::string refer_name;  // "Sell_Order", "Return_Order", ...
  std::string refer_id;    // the order's id
};

// The string elements of a JSON list, in order (other elements skipped);
// anything but a list gives none.
std::vector<std::string> string_elements_of(const Json* value);

// The shop's built-in repair product as the tax books see it: the order
// core's repair product with enableTax true, vatRate 5 and tncnRate 2.
Json make_tax_repair_product(std::string_view repair_id);

// Products rows kept across the orders of one run in which no product
// changes (the one-time tax-data build), so that each is read once: an id
// is looked up in the store the first time it is asked for, and one found
// missing stays missing.
class ProductRowCache {
 public:
  // Reads the ids not asked for before (500 to a statement) and keeps what
  // it finds. The store's error is passed on; the ids of the failed batch
  // and those after it stay unasked.
  Status fetch(DbConn& conn, const std::vector<std::string>& ids);
  // The kept row of the id; null when it was found missing or never asked for.
  const Json* find(const std::string& id) const;
  // Every row kept so far, by id; it holds the rows of all ids fetched.
  const ProductMap& rows() const { return rows_; }
  // The base-unit rows (unitId 0) of the run's one shop by classifyId text,
  // none for a variant without one: filled and read by the tax-line writers.
  std::unordered_map<std::string, std::optional<Json>>& base_units() { return base_units_; }

 private:
  ProductMap rows_;
  std::unordered_set<std::string> missing_;
  std::unordered_map<std::string, std::optional<Json>> base_units_;
};

// The Products rows whose productId is one of `ids` (no shop or active
// condition; duplicates allowed), then, when `repair_id` is given and
// requested, the repair product once. An empty list costs no query. With a
// cache, the rows come through it (one copy of each found id). The store's
// error is passed on.
Result<std::vector<Json>> load_line_products(DbConn& conn, const std::vector<std::string>& ids,
                                             std::optional<std::string_view> repair_id,
                                             ProductRowCache* cache = nullptr);

// The ingredient row of a complex product or combo: ingredient ids and
// quantities copied, each ingredient's current price from `products` (0 when
// missing). `parent` null or a product id.
Json make_ingredient_breakdown_row(const BreakdownOrder& order, std::string_view line_id, const Json& product,
                                   const Json& parent, const ProductMap& products);
// The contain row of a product that holds another: containId and
// containQuantity (0 when missing or null) copied.
Json make_contain_breakdown_row(const BreakdownOrder& order, std::string_view line_id, const Json& product,
                                const Json& parent);

// The lineId a line's breakdown rows carry: its orderLineId when truthy (a
// sale's, rental's or return's line), else its lineId (an import's or
// export's).
std::string breakdown_line_id(const Json& line);

// Inserts the breakdown rows of the order's lines (SellLines, ImportLines or
// ExportLines records): holders get a contain row, complex products and
// combos an ingredient row and rows for their components, two levels deep.
// Repair lines and products not found get none. Only inserts: removing the
// order's earlier rows is the caller's step. The first store error ends it.
// With a cache, the products are read through it.
Status write_line_breakdowns(DbConn& conn, const BreakdownOrder& order, const std::vector<Json>& lines,
                             ProductRowCache* cache = nullptr);

// Deletes every breakdown row of the order id (no shop condition, no gate).
Status delete_line_breakdowns(DbConn& conn, std::string_view order_id);

}  // namespace mirel

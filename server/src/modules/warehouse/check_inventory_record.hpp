#pragma once
// The stock-check record (`CheckInventories`) and what every stock-check
// operation shares: finding a check, reading its status, loading the
// products its lines name, the product summary of its lines and its "KK"
// code. All run under the caller's database lock.
//
// A check is saved while it is being counted (status 2, saved again any
// number of times), then completed (1) or cancelled (3); both are final.
// Each line holds the counted `quantity` of a base-unit product beside the
// stock the application showed (`appInventory`).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::string_view kCheckInventoriesTable = "CheckInventories";
inline constexpr std::string_view kCheckCodePrefix = "KK";

// The shop's check with that id (every column), none, or a store error; with
// an employee id, only a check whose employeeId is that id.
Result<std::optional<Json>> find_check_inventory(DbConn& conn, const std::string& check_id, const std::string& shop_id,
                                                 const std::optional<std::string>& employee_id = std::nullopt);

// The record's `status` as an integer: a number cut toward zero, a numeric
// text (trimmed) likewise, true 1; anything else 0 (saturating, NaN 0).
std::int64_t read_check_status(const Json& record);

// The shop's active Products rows (every column) whose productId is one of
// `ids`, as an object from the id text to the row, in the store's order.
Result<Json> load_check_products(DbConn& conn, const std::string& shop_id, const std::vector<Json>& ids);

// The productId of each line (null where a line has none), one per line.
std::vector<Json> line_product_ids(const Json& lines);

// The summary of a check's lines: `metaInfo` = {metaProducts: at most 6
// entries {quantity (float, null when not finite), text}, one per distinct
// product whose summed quantity is above 0, in order of first line} and
// `productIds` = every distinct productId text in that order. `products`
// maps the id texts to their rows (a missing row gives the text "null").
struct CheckSummary {
  Json metaInfo;
  Json productIds;
};
CheckSummary build_check_meta_products(const Json& lines, const Json& products);

// The lines of a completed check with every product once: a product's later
// lines are folded into its first (quantities added, the sum as a number),
// so the stock moves once, to the total counted. Lines of a product named
// once keep their values as sent.
Json merge_check_lines(const Json& lines);

// "KK" and the number of the shop's checks + 1, or the highest number in use
// + 1 when that code is taken (a check was deleted since): codes never repeat
// within a shop.
Result<std::string> next_check_code(DbConn& conn, const std::string& shop_id);

}  // namespace mirel

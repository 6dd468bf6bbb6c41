#pragma once
// A return is booked as its parent order (a sale, a repair or a rental)
// booked the lines it gives back. A return line stores no make-up of its own
// (a default productType, breakdowns written from the catalogue as it is
// now), so its entries take the sold line's productType and the sold line's
// LineBreakdowns rows, the make-up the parent was booked with; a line given
// back from a rental is booked by the rental rule, as its rental was. The
// return's own quantity and money then go, with the opposite sign, to the
// very products and roles the parent booked: a combo's components, a complex
// product's ingredients (stock) and the product itself (money), the product
// a holder holds, a rental's service row; in proportion, since every share
// scales with the line's quantity and money. Last, each of the return's
// rows takes the rate pair (and the roles) of the parent's row it takes back,
// so that what was given back is taxed as it was when sold.
//
// Runs on the caller's connection, under its lock and inside its
// transaction; it reads and never writes.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/accounting/tax_entries.hpp"
#include "store/db.hpp"

namespace mirel {

// What a return's lines take from their sold lines.
struct SoldLineMakeUp {
  // The keys (the `line_key` texts) of the return lines that took their
  // sold line's make-up: their own breakdown rows no longer count.
  std::unordered_set<std::string> line_keys;
  // Of those, the keys of the lines given back from a rental: they are
  // booked by the rental rule.
  std::unordered_set<std::string> rent_line_keys;
  // The sold lines' breakdown rows, each with its lineId set to the key of
  // the return line that takes it.
  std::vector<Json> breakdowns;
};

// For each of `lines` (a return's SellLines rows) whose parentLineId and
// productId name a line of the order `parent_id` of the shop (its
// orderLineId and productId) that is a sale's, a repair's or a rental's: the
// line's productType set to the sold line's, and the sold line's breakdown
// rows copied under the return line's key. A sold line of a sale or repair
// that is not plain is taken only when the order keeps breakdown rows for it
// (a sale booked before its shop's tax data began may keep none); a rental's
// line is always taken, since the rental rule books a line without rows too,
// and its rows are copied only when it is not plain, the one case in which
// the rental rule read them: a holder rented on a plain line was booked as
// itself, and its return takes that row back, not the held product.
// Lines not taken stay as they are, with their own make-up. An empty parent
// id, or no line with a parentLineId, costs no query; the parent's
// breakdowns are read only when a named sold line needs them. The store's
// error is passed on.
Result<SoldLineMakeUp> take_sold_line_make_up(DbConn& conn, std::string_view shop_id, std::string_view parent_id,
                                              std::vector<Json>& lines, std::string_view line_key);

// The return's merged entries with the rates and roles of the parent's rows
// they take back (its "Sell_Order" and "Rent_Order" rows of the shop): an
// entry takes the vatRate and tncnRate of the parent's row of the same
// product and roles; without one, of the parent's row of the same product
// and revenue role whose stock role differs (a product whose kind changed
// since the parent was booked), whose stock role it takes too. Entries of a
// product the parent has no such row of keep what they were built with. The
// result is merged again. An empty parent id costs no query; the store's
// error is passed on.
Result<std::vector<TaxLineEntry>> take_parent_rates(DbConn& conn, std::string_view shop_id,
                                                    std::string_view parent_id, std::vector<TaxLineEntry> entries);

}  // namespace mirel

#pragma once
// A return of a sold order is booked as its sale booked the lines it gives
// back: a return line stores no make-up of its own (a default productType,
// breakdowns written from the catalogue as it is now), so its entries take
// the sold line's productType and the sold line's LineBreakdowns rows, the
// make-up the sale was booked with. The return's own quantity and money
// then go, with the opposite sign, to the very products and roles the sale
// booked: a combo's components, a complex product's ingredients (stock) and
// the product itself (money), the product a holder holds; in proportion,
// since every share scales with the line's quantity and money.
//
// Runs on the caller's connection, under its lock and inside its
// transaction; it reads and never writes.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// What a return's lines take from their sold lines.
struct SoldLineMakeUp {
  // The keys (the `line_key` texts) of the return lines that took their
  // sold line's make-up: their own breakdown rows no longer count.
  std::unordered_set<std::string> line_keys;
  // The sold lines' breakdown rows, each with its lineId set to the key of
  // the return line that takes it.
  std::vector<Json> breakdowns;
};

// For each of `lines` (a return's SellLines rows) whose parentLineId and
// productId name a line of the sale `parent_id` of the shop (its
// orderLineId and productId; a line of a rental or another kind is not
// taken): the line's productType set to the sold line's, and the sold
// line's breakdown rows copied under the return line's key. A sold line
// that is not plain is taken only when the sale keeps breakdown rows for it
// (a sale booked before its shop's tax data began may keep none); lines not
// taken stay as they are, with their own make-up. An empty parent id, or no
// line with a parentLineId, costs no query; the sale's breakdowns are read
// only when a named sold line is not plain. The store's error is passed on.
Result<SoldLineMakeUp> take_sold_line_make_up(DbConn& conn, std::string_view shop_id, std::string_view parent_id,
                                              std::vector<Json>& lines, std::string_view line_key);

}  // namespace mirel

#pragma once
// The products' current tax rates copied onto the quarter's revenue lines,
// and the count of the quarter's book rows with a negative quantity.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// POST applyTaxRate, under the caller's transaction: sales and repairs take
// the rates of the active products of their tax identity, rentals only for
// products with hasReducedValue; the shop's own lines keep theirs, and so do
// the lines of a product without both rates. A return's rows move with the
// rows of its parent order they take back (of the same product and roles),
// in whatever quarter the return lies, and with nothing else. Linked
// products sharing an identity are read in productId order, so the last of
// them decides, the same on every run.
Result<Json> apply_tax_rate(DbConn& conn, const Session& session, const QueryParams& query);

// GET countNegativeInventory: {count}.
Result<Json> count_negative_inventory(DbConn& conn, const Session& session, const QueryParams& query);

}  // namespace mirel

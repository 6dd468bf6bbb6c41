#pragma once
// Writes of many products at once for the bulk changes: the products whose
// changes are the same share one update through the record store (its side
// rows and leaves written in batches), instead of one update each. Runs on
// the caller's connection, lock and transaction; updatedAt is stamped.
#include <string>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Most products named by one update (one bound value each).
inline constexpr std::size_t kProductWriteBatch = 1000;

// The same changes on every product of the ids (no shop condition), in
// batches of kProductWriteBatch. Gives the first store error.
Status update_products_alike(DbConn& conn, const std::vector<std::string>& product_ids, const Json& changes);

// Each product's own changes; products with equal changes (the same JSON
// text) are written together, in the order their changes first appear.
Status update_products_each(DbConn& conn, const std::vector<std::pair<std::string, Json>>& changes_by_id);

}  // namespace mirel

#pragma once
// On which products one topping may be added: the topping screen sends the
// whole set of wanted (group, unit) pairs at once, and the products'
// `toppingIds` lists are brought in line with it. Runs under the lock and in
// the one transaction the caller holds; raises no event.
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// At most this many wanted pairs in one request.
inline constexpr std::size_t kMaxToppingLinks = 50;

struct ToppingLinksRequest {
  std::string topping_id;
  // The `dataLinks` entries as sent (only their groupId and unitId count).
  std::vector<Json> links;
};

// The body of PUT /product/linkProductsToTopping: `productId` a non-empty
// text; `dataLinks` a list of at most kMaxToppingLinks entries (missing or
// no list: none). Anything else is "validate", before any database work.
Result<ToppingLinksRequest> read_topping_links_request(Json& body);

// Makes the shop's active products carry the topping exactly on the wanted
// pairs. A pair is keyed by the text of groupId followed by the text of
// unitId (json_text_whole_as_integer: a whole number its digits, null or
// missing "null"), for entries and rows alike; entries of one key count
// once. Every active row of a wanted pair that lacks the topping gets it
// once, at the end of its list; every active row that holds it on a pair no
// longer wanted loses every copy of it (its other ids keep their order).
// Rows already right are not written; inactive rows never are. Additions
// come first, in the group rows' orderInGroup order, then removals, in the
// order the holders are read. Nothing checks that the topping or the groups
// exist. Gives {}.
Result<Json> link_products_to_topping(DbConn& conn, const Session& session, const ToppingLinksRequest& request);

}  // namespace mirel

#pragma once
// The Shops row as the money books read it: loaded for the session's shop,
// and the labels of its income and expense categories.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The Shops row of the id with the columns the books read (shopId and the
// two category lists); a missing row is the not-auth error (the session
// names a shop that is gone).
Result<Json> load_book_shop(DbConn& conn, std::string_view shop_id);

// The label of the category whose id is loosely equal to `classify_id`:
// incomeClassifies first, then feeClassifies (each only when a list); a copy
// of its `label`, null when it has none or nothing matches. Elements that are
// not objects or have no id count as having a null id.
Json find_classify_label(const Json& shop, const Json& classify_id);

}  // namespace mirel

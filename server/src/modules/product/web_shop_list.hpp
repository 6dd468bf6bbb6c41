#pragma once
// The product list of the shop's web catalogue.
#include <optional>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// GET /product/listShowWeb?textSearch=&sortBy=&offset=&categoryId=:
// {products: at most 20 entries}. The shop's active products published on
// the web that are not toppings, in the category and matching the search
// text (folded as stored search texts are), by sales ("priceUp", "priceDown",
// "promotion" and "updatedAt" choose another order), from the `offset`-th
// row (a signed decimal integer; anything else, and a negative one, 0). An
// entry is the first row of each groupId + unitId met, with the 58 list
// columns, read in windows of 20 rows until 20 entries are found or the
// rows run out. An entry with two or more classifies carries its group's
// active base-unit rows (nine variant keys each) in `arrayInfoClassifies`,
// and no such key when there is none; any other entry carries []. Refuses
// nothing of its own; reads only, under the caller's lock, and passes a
// store error on.
Result<Json> serve_web_shop_list(DbConn& conn, const Session& session, const QueryParams& query);

// Moves `at` past the next entry whose `classifies` holds two or more
// items and gives that entry's groupId (the empty text when it is no text);
// none, with `at` at `end`, when no such entry is left.
std::optional<std::string> next_multi_classify_group_id(std::vector<Json>::const_iterator& at,
                                                        std::vector<Json>::const_iterator end);

}  // namespace mirel

#pragma once
// The trigram index of the orders' search text (sales and rentals alike):
// "LocalOrderSearch", a text-index mirror (store/text_index_mirror.hpp) of
// SellOrders."textSearch" keyed by the SellOrders rowid, declared here beside
// the conditions that read it and built by the schema sync as the derived
// structure kOrderTextIndex. The index only narrows; the LIKE itself
// decides, so the answers are those of the plain LIKE.
#include <cstdint>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"
#include "store/record_query.hpp"

namespace mirel {

// Creates the table when it is missing or declared otherwise (then filled
// from every order's text), and its triggers (sync_text_index_mirror).
Status sync_order_text_index(DbConn& conn);

// The table, the tables FTS5 keeps for it (the content table only under an
// older declaration) and the triggers.
inline constexpr std::string_view kOrderTextObjects[] = {
    "LocalOrderSearch",         "LocalOrderSearch_data",       "LocalOrderSearch_idx",
    "LocalOrderSearch_docsize", "LocalOrderSearch_config",     "search_sell_orders_insert",
    "search_sell_orders_update", "search_sell_orders_delete",  "LocalOrderSearch_content"};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kOrderTextIndex{"order text index", DerivedStage::AfterTables,
                                                  sync_order_text_index, kOrderTextObjects,
                                                  std::span(kOrderTextObjects).first(8)};

// How a search reaches the orders holding its text: by their row ids, when
// few do, or along the index that gives the statement's order, each order
// met tested against the index's matches, when many do (the page then stops
// after a few hundred orders instead of reading and sorting thousands).
// ByLike leaves the trigram index out: the plain LIKE alone, for statements
// that read many orders on an index holding their text, where testing the
// text on each index entry costs less than gathering thousands of row ids
// from the trigram index first.
enum class OrderTextPath : std::uint8_t { ByRowId, AlongOrder, ByLike };

// The path for statements read on an index that holds the text (the V34
// page on (shopId, kindOfOrder, time, statusOfOrder, textSearch), the status
// summary and the deposit sums on the summary index): ByLike where many
// orders hold the text, each index entry tested without reading its row,
// else the path as chosen.
constexpr OrderTextPath text_path_on_text_index(OrderTextPath chosen) {
  return chosen == OrderTextPath::AlongOrder ? OrderTextPath::ByLike : chosen;
}

// More orders than this holding a text make AlongOrder the better path.
inline constexpr std::int64_t kOrderTextFewMatches = 500;

// The path for the text: AlongOrder when more than kOrderTextFewMatches
// orders (of any shop) hold its trigrams, else ByRowId; ByRowId without a
// read for a text the index cannot match. Reads at most that many entries
// of the index, under the caller's lock; a store error is passed on.
Result<OrderTextPath> choose_order_text_path(DbConn& conn, const std::string& text);

// The condition "SellOrders.textSearch LIKE '%text%'" (%, _ and \ taken as
// themselves): through the index by the path when the text has 3
// characters or more and is well-formed UTF-8 without a NUL, else the plain
// LIKE alone, as for the path ByLike. The same orders either way.
StoreFilter sell_order_text_condition(std::string text, OrderTextPath path = OrderTextPath::ByRowId);

}  // namespace mirel

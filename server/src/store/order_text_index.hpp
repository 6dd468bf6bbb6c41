#pragma once
// The trigram index of the sell orders' search text. "LocalOrderSearch" is a
// contentless FTS5 table (trigram tokenizer, ASCII and Unicode letters
// folded to lower case) keyed by the SellOrders rowid; triggers on
// SellOrders keep it in step with "textSearch" in the writer's own
// transaction, whoever writes the rows. Backups copy it with the orders
// (VACUUM INTO keeps the rowids of a table with indexes).
//
// The index only narrows: it finds every order whose text holds the sought
// text under SQLite's LIKE (ASCII case folded, every other letter and every
// accent as stored) and a few more (other letters folded too); the LIKE
// itself then decides, so the answers are those of the plain LIKE.
#include <cstdint>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// Creates the table when it is missing or declared otherwise (then filled
// from every order's text), and its triggers. Run by the schema sync after
// the model tables exist, outside any transaction (it opens its own).
Status sync_order_text_index(DbConn& conn);

// The names of the table and of the tables FTS5 keeps for it, which the
// schema sync must not take for unknown ones.
std::vector<std::string> order_text_index_tables();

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

/*
 * Picks how a text search reaches SellOrders and builds its SQL condition. The path from
 * choose_order_text_path is meant for sell_order_text_condition, which keeps the LIKE beside the
 * index match, so a wrong guess costs time but not correctness.
 */
#include "modules/orders/order_text_index.hpp"

#include "store/text_index_mirror.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

constexpr TextIndexMirror kOrderText{"LocalOrderSearch", "SellOrders", "textSearch", "search_sell_orders"};

}  // namespace

Status sync_order_text_index(DbConn& conn) { return sync_text_index_mirror(conn, kOrderText); }

Result<OrderTextPath> choose_order_text_path(DbConn& conn, const std::string& text) {
  if (!text_index_can_match(text)) return OrderTextPath::ByRowId;
  // The inner LIMIT stops the count at 501, enough to tell 500 matches (ByRowId) from more
  // (AlongOrder) without counting every match of a common text.
  auto st = conn.prepare(
      "SELECT count(*) FROM (SELECT 1 FROM \"LocalOrderSearch\" WHERE \"LocalOrderSearch\" MATCH ? LIMIT ?)");
  if (!st) return fail(st.error());
  st->bind(1, text_index_phrase(text)).bind(2, kOrderTextFewMatches + 1);
  auto row = st->step();
  if (!row) return fail(row.error());
  const std::int64_t found = *row ? st->int64(0) : 0;
  // The single step leaves the statement active on its row; the reset ends that read once the
  // count is copied out.
  sqlite3_reset(st->raw());
  return found > kOrderTextFewMatches ? OrderTextPath::AlongOrder : OrderTextPath::ByRowId;
}

StoreFilter sell_order_text_condition(std::string text, OrderTextPath path) {
  if (path == OrderTextPath::ByLike || !text_index_can_match(text)) return F::Like("textSearch", std::move(text));
  // The unary plus keeps the planner from driving the statement by the row
  // ids, so it walks the index of its order (or its conditions) instead.
  const char* by = path == OrderTextPath::ByRowId ? "\"SellOrders\".rowid" : "+\"SellOrders\".rowid";
  // Braced elements are evaluated left to right, so the phrase is built before the text is moved
  // into the LIKE; swapping them would read a moved-from string.
  return F::And(
      {F::Raw(std::string(by) + " IN (SELECT rowid FROM \"LocalOrderSearch\" WHERE \"LocalOrderSearch\" MATCH ?)",
              {text_index_phrase(text)}),
       F::Like("textSearch", std::move(text))});
}

}  // namespace mirel

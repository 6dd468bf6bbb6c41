/*
 * Fills missing word counts in two phases: one read collects every product row that has none, then
 * one transaction writes the results by rowid. The read statement is closed before the writes
 * start, and a store with nothing to fill opens no transaction.
 */
#include "modules/product/search_word_counts.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "text/values.hpp"

namespace mirel {

Status fill_product_word_counts(DbConn& conn) {
  std::vector<std::pair<std::int64_t, std::int64_t>> counts;
  {
    auto st = conn.prepare_uncached("SELECT rowid, \"textSearch\" FROM \"Products\" WHERE \"lengthSearch\" IS NULL");
    if (!st) return fail(st.error());
    for (;;) {
      auto row = st->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      // A NULL text counts as empty and gives 1; "red tea cup" has two spaces and gives 3.
      std::string_view text = trim_unicode_whitespace(st->is_null(1) ? std::string_view() : st->text_view(1));
      auto spaces = std::count(text.begin(), text.end(), ' ');
      counts.emplace_back(st->int64(0), std::max<std::int64_t>(1, static_cast<std::int64_t>(spaces) + 1));
    }
  }
  if (counts.empty()) return {};
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto st = conn.prepare_uncached("UPDATE \"Products\" SET \"lengthSearch\" = ?1 WHERE rowid = ?2");
  if (!st) return fail(st.error());
  for (const auto& [rowid, count] : counts) {
    st->bind(1, count).bind(2, rowid);
    if (auto r = st->run(); !r) return r;
    sqlite3_reset(st->raw());
  }
  st = Stmt();
  return tx->commit();
}

}  // namespace mirel

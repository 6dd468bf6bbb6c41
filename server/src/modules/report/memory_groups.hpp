#pragma once
// The pieces the reports that group a range's rows in memory share, so that
// their answers are the ones SQLite's statements give to the last bit, beside
// those of store/sqlite_sum.hpp (SQLite's SUM, the REAL-path readers, the
// row walk and the groups of a text key).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "store/db.hpp"
#include "store/sqlite_sum.hpp"

namespace mirel {

// A line's kindOfOrder as the factors of the line statements' sums: `in`
// 1 for a kind of 1 or more (a sale, an import), `ret` 1 for -1 (a return),
// `sign` 1 for a kind of 1 or more and -1 otherwise (a null kind included).
struct KindFactors {
  std::int64_t in = 0, ret = 0, sign = -1;
};
// Column `col` as those factors; false for a value neither INTEGER nor null
// (the statements would compare a text or a REAL by other rules).
bool read_kind_factors(const Stmt& st, int col, KindFactors& out);

// A kept text's cell as the grouped statements answered it (the JSON of a
// text-typed column's value), null when there is none.
Json text_cell_json(const std::optional<std::string>& text);

// Keeps the greatest text (BINARY order) of MAX(column); null adds nothing.
void keep_max_text(std::optional<std::string>& max, const std::optional<std::string_view>& text);

// The statement's order of two nullable values under an order term "x ASC
// NULLS LAST" (ascending) or "x DESC NULLS FIRST": -1 a first, 1 b first,
// 0 a tie.
template <class T>
int compare_by_term(const std::optional<T>& x, const std::optional<T>& y, bool ascending) {
  if (x.has_value() != y.has_value()) return (ascending ? x.has_value() : y.has_value()) ? -1 : 1;
  if (!x || *x == *y) return 0;
  return (ascending ? *x < *y : *x > *y) ? -1 : 1;
}

// The statement's order of MAX(createdAt) DESC: the newest first, null last.
inline bool newer_first(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return a.has_value();
  return a && *a > *b;
}

// The [first, last) rows of page `page` (20 rows at saturating_page_offset)
// of `count` rows.
std::pair<std::size_t, std::size_t> report_page_bounds(std::int64_t page, std::size_t count);

}  // namespace mirel

/*
 * Holds small helpers that turn nullable SQLite cells and page numbers into the values the
 * in-memory report grouping works with.
 */
#include "modules/report/memory_groups.hpp"

#include <cmath>

#include "modules/report/time_filters.hpp"
#include "store/side_storage.hpp"
#include "text/values.hpp"

namespace mirel {

bool read_kind_factors(const Stmt& st, int col, KindFactors& out) {
  const int type = st.column_type(col);
  out = KindFactors{};
  if (type == SQLITE_NULL) return true;
  if (type != SQLITE_INTEGER) return false;
  const std::int64_t kind = st.int64(col);
  out.in = kind >= 1 ? 1 : 0;
  out.ret = kind == -1 ? 1 : 0;
  // A kind of 0 or -2 gives in 0, ret 0 and sign -1, so it lowers a signed sum without counting as
  // a return.
  out.sign = kind >= 1 ? 1 : -1;
  return true;
}

Json text_cell_json(const std::optional<std::string>& text) {
  return text ? column_value_to_json(FieldType::Text, SqlValue{*text}) : Json();
}

void keep_max_text(std::optional<std::string>& max, const std::optional<std::string_view>& text) {
  if (!text) return;
  if (!max) max.emplace(*text);
  else if (*text > *max) max->assign(*text);  // keeps its buffer
}

std::pair<std::size_t, std::size_t> report_page_bounds(std::int64_t page, std::size_t count) {
  // With 45 rows at 20 a page, page 2 gives {40, 45}; page 3 is clamped to {45, 45}, an empty
  // range.
  const auto first = static_cast<std::size_t>(
      std::min<std::int64_t>(saturating_page_offset(page, kReportPageSize), static_cast<std::int64_t>(count)));
  return {first, std::min(count, first + static_cast<std::size_t>(kReportPageSize))};
}

}  // namespace mirel

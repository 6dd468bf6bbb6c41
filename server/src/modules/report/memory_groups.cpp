#include "modules/report/memory_groups.hpp"

#include <cmath>

#include "modules/report/time_filters.hpp"
#include "store/side_storage.hpp"
#include "text/values.hpp"

namespace mirel {

void KbnSum::add(double r) {
  // volatile: every step rounds to a double, as SQLite's own code does.
  volatile double s = sum;
  volatile double t = s + r;
  if (std::fabs(s) > std::fabs(r)) err += (s - t) + r;
  else err += (r - t) + s;
  sum = t;
  seen = true;
}

void KbnSum::add_product(const std::optional<double>& v, std::int64_t factor) {
  if (!v) return;
  volatile double product = *v * static_cast<double>(factor);
  add(product);
}

std::optional<double> KbnSum::result() const {
  if (!seen) return std::nullopt;
  const double v = std::isfinite(err) ? sum + err : sum;
  if (std::isnan(v)) return std::nullopt;
  return v;
}

bool read_real(const Stmt& st, int col, std::optional<double>& out) {
  const int type = st.column_type(col);
  if (type == SQLITE_NULL) return true;
  if (type != SQLITE_FLOAT) return false;
  out = st.real(col);
  return true;
}

bool read_text(const Stmt& st, int col, std::optional<std::string_view>& out) {
  const int type = st.column_type(col);
  if (type == SQLITE_NULL) return true;
  if (type != SQLITE_TEXT) return false;
  out = st.text_view(col);
  return true;
}

bool read_kind_factors(const Stmt& st, int col, KindFactors& out) {
  const int type = st.column_type(col);
  out = KindFactors{};
  if (type == SQLITE_NULL) return true;
  if (type != SQLITE_INTEGER) return false;
  const std::int64_t kind = st.int64(col);
  out.in = kind >= 1 ? 1 : 0;
  out.ret = kind == -1 ? 1 : 0;
  out.sign = kind >= 1 ? 1 : -1;
  return true;
}

Json sum_cell_json(const KbnSum& sum) {
  const std::optional<double> v = sum.result();
  return v ? column_value_to_json(FieldType::Text, SqlValue{*v}) : Json();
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
  const auto first = static_cast<std::size_t>(
      std::min<std::int64_t>(saturating_page_offset(page, kReportPageSize), static_cast<std::int64_t>(count)));
  return {first, std::min(count, first + static_cast<std::size_t>(kReportPageSize))};
}

}  // namespace mirel

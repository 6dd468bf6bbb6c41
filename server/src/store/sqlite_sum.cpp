/*
 * Turns the cells of a statement's current row into sums by two routes. KbnSum folds doubles with
 * a running error term, so its result depends on the order of the adds, while the ExactSum readers
 * gather values or stored parts. The readers return false for a cell they cannot carry, and
 * outputs may already be partly changed by then. Two closing functions turn a finished sum into
 * its JSON cell.
 */
#include "store/sqlite_sum.hpp"

#include <array>
#include <cmath>

#include "store/side_storage.hpp"
#include "text/values.hpp"

namespace mirel {

void KbnSum::add(double r) {
  // volatile: every step rounds to a double, as SQLite's own code does.
  volatile double s = sum;
  volatile double t = s + r;
  // The larger operand goes first, so the subtraction recovers what rounding cut from the smaller:
  // with s = 1e16 and r = 1, t stays 1e16 and err gains 1.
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
  // Adding 1e308 twice makes sum infinite and err minus infinity; adding them would give NaN,
  // hence null, instead of infinity.
  const double v = std::isfinite(err) ? sum + err : sum;
  if (std::isnan(v)) return std::nullopt;
  return v;
}

bool read_real(const Stmt& st, int col, std::optional<double>& out) {
  const int type = st.column_type(col);
  // A null leaves out untouched, so the caller must pass it in empty.
  if (type == SQLITE_NULL) return true;
  if (type != SQLITE_FLOAT) return false;
  out = st.real(col);
  return true;
}

bool add_exact_amount(const Stmt& st, int col, ExactSum& sum) {
  std::optional<double> v;
  if (!read_real(st, col, v)) return false;
  if (!v) return true;
  const std::optional<ExactSum> exact = exact_value(*v);
  if (!exact) return false;
  sum.add_scaled(*exact, 1);
  return true;
}

bool add_value_parts(const Stmt& st, int col, std::span<std::int64_t, 5> into) {
  if (st.is_null(col)) return true;
  const auto parts = st.column_type(col) == SQLITE_FLOAT ? exact_value_parts(st.real(col)) : std::nullopt;
  if (!parts) {
    const std::array<std::int64_t, 5> counted{1, 0, 0, 0, 0};
    add_exact_parts(into, counted);
    return false;
  }
  add_exact_parts(into, *parts);
  return true;
}

bool read_exact_amounts(const Stmt& st, int first, std::span<ExactSum> out) {
  for (std::size_t a = 0; a < out.size(); ++a) {
    // Cleared first because add_exact_amount adds to what is there.
    out[a] = ExactSum{};
    if (!add_exact_amount(st, first + static_cast<int>(a), out[a])) return false;
  }
  return true;
}

bool read_exact_parts(const Stmt& st, int first, std::span<ExactSum> out) {
  constexpr int kParts = static_cast<int>(kExactSumParts.size());
  for (std::size_t a = 0; a < out.size(); ++a) {
    std::array<std::int64_t, kParts> p{};
    for (int i = 0; i < kParts; ++i) {
      // With five parts, first = 2, a = 1 and i = 3 read column 10.
      const int c = first + static_cast<int>(a) * kParts + i;
      if (st.column_type(c) != SQLITE_INTEGER) return false;
      p[i] = st.int64(c);
    }
    const std::optional<ExactSum> sum = exact_sum_of_parts(p[0], p[1], p[2], p[3], p[4]);
    if (!sum) return false;
    out[a] = *sum;
  }
  return true;
}

bool read_text(const Stmt& st, int col, std::optional<std::string_view>& out) {
  const int type = st.column_type(col);
  if (type == SQLITE_NULL) return true;
  if (type != SQLITE_TEXT) return false;
  out = st.text_view(col);
  return true;
}

Json sum_cell_json(const KbnSum& sum) {
  const std::optional<double> v = sum.result();
  return v ? column_value_to_json(FieldType::Text, SqlValue{*v}) : Json();
}

std::optional<Json> exact_sum_cell(const ExactSum& sum) {
  const SumAnswer answer = exact_sum_result(sum);
  // An empty optional means undecided, unlike a null Json, which is a decided answer.
  if (!answer.certain()) return std::nullopt;
  const std::optional<double> value = answer.sum();
  return value ? make_json_number(*value) : Json();
}

}  // namespace mirel

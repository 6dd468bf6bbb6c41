#pragma once
// SQLite's SUM over REAL values reproduced outside a statement, so that code
// folding a statement's rows in memory gives the very double the statement
// would (the reports that group a range's rows, the tax books), and the
// readers of a row's values that keep to that REAL path.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// SQLite's SUM over REAL values: Kahan-Babuska-Neumaier summation from 0.0,
// the result rSum + rErr (rSum alone when rErr is not finite), NaN as null,
// and null when nothing was added. The values must be added in the order the
// statement's rows would reach the aggregate.
struct KbnSum {
  double sum = 0.0;
  double err = 0.0;
  bool seen = false;

  void add(double r);
  // Adds the statement's REAL x INTEGER product `v * factor` (rounded before
  // it is added); a null `v` adds nothing, as in SUM.
  void add_product(const std::optional<double>& v, std::int64_t factor);
  std::optional<double> result() const;
};

// Column `col` as a REAL, or null; false for anything else (an INTEGER would
// sum in SQLite's integer mode, a text by its numeric prefix).
bool read_real(const Stmt& st, int col, std::optional<double>& out);
// Column `col` as a TEXT, or null; false for anything else.
bool read_text(const Stmt& st, int col, std::optional<std::string_view>& out);

// A sum's cell as the grouped statements answer it (the JSON of a
// text-typed column's value: a whole number as an integer), null when there
// is none.
Json sum_cell_json(const KbnSum& sum);

}  // namespace mirel

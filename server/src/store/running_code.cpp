/*
 * Hands out numbers for codes built as prefix, digits and suffix. next_running_number first tries
 * the count of the scope's rows plus one, which costs one or two counts. Only when a row already
 * carries that code does it read the codes of the form and go one above the highest. The steps
 * share no state, so two calls before an insert give the same number.
 */
#include "store/running_code.hpp"

#include <limits>
#include <optional>

#include "store/records.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// Also the mark of saturation: code_number returns it for any larger number.
constexpr std::uint64_t kMaxCodeNumber = std::numeric_limits<std::uint64_t>::max();

// The number of a code made only of the form's prefix, digits and suffix
// (saturating), or none.
std::optional<std::uint64_t> code_number(const Json& code, const RunningCodeForm& form) {
  if (!code.is_string()) return std::nullopt;
  std::string_view text = code.get_ref<const std::string&>();
  // The length test requires at least one digit and keeps prefix and suffix from overlapping. With
  // prefix "AB" and suffix "BC", "ABC" passes both other tests, and the length subtracted below
  // would wrap.
  if (!text.starts_with(form.prefix) || !text.ends_with(form.suffix) ||
      text.size() <= form.prefix.size() + form.suffix.size()) {
    return std::nullopt;
  }
  std::uint64_t n = 0;
  for (char c : text.substr(form.prefix.size(), text.size() - form.prefix.size() - form.suffix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The test comes before the multiplication, so nothing wraps, and a saturated n stays
    // saturated. Leading zeros are accepted: "007" gives 7.
    n = n > (kMaxCodeNumber - digit) / 10 ? kMaxCodeNumber : n * 10 + digit;
  }
  return n;
}

// The text as a GLOB pattern that matches only itself: each of * ? [ goes
// inside brackets.
std::string glob_literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    // A closing bracket needs no escape, since outside a set GLOB takes it as itself. "A*[1"
    // becomes "A[*][[]1".
    if (c == '*' || c == '?' || c == '[') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string running_code_text(const RunningCodeForm& form, std::uint64_t n) {
  return std::string(form.prefix) + std::to_string(n) + std::string(form.suffix);
}

Result<std::uint64_t> next_running_number(DbConn& conn, std::string_view table, std::string_view code_column,
                                          const RunningCodeForm& form, const std::vector<StoreFilter>& scope,
                                          std::optional<std::int64_t> scope_count) {
  Result<std::int64_t> count = scope_count ? Result<std::int64_t>(*scope_count) : count_rows_where(conn, table, scope);
  if (!count) return fail(count.error());
  // With codes 1, 2 and 3 and row 1 deleted, the count is 2 and n is 3. That code is taken, so the
  // highest, 3, leads to 4.
  const std::uint64_t n = static_cast<std::uint64_t>(*count) + 1;
  const FieldName column{code_column};  // a name of the caller's code
  std::vector<StoreFilter> same_code = scope;
  same_code.push_back(F::Eq(column, running_code_text(form, n)));
  auto taken = count_rows_where(conn, table, same_code);
  if (!taken) return fail(taken.error());
  if (*taken == 0) return n;
  std::vector<StoreFilter> of_form = scope;
  // GLOB can only ask for one digit and then anything, so "THN2x-NH7" passes here too; code_number
  // drops such codes below.
  of_form.push_back(F::Raw(std::string("\"") + std::string(code_column) + "\" GLOB ?",
                           {glob_literal(form.prefix) + "[0-9]*" + glob_literal(form.suffix)}));
  auto rows = select_rows(conn, table, StoreQuery{.filters = of_form, .columns = std::vector<FieldName>{column}});
  if (!rows) return fail(rows.error());
  std::uint64_t highest = 0;
  for (const Json& row : *rows) {
    if (auto number = code_number(row[std::string(code_column)], form); number && *number > highest) highest = *number;
  }
  // At the maximum, adding one would wrap to 0.
  return highest == kMaxCodeNumber ? highest : highest + 1;
}

Result<std::string> next_running_code(DbConn& conn, std::string_view table, std::string_view code_column,
                                      std::string_view prefix, const std::vector<StoreFilter>& scope,
                                      std::optional<std::int64_t> scope_count) {
  auto n = next_running_number(conn, table, code_column, RunningCodeForm{prefix}, scope, scope_count);
  if (!n) return fail(n.error());
  return running_code_text(RunningCodeForm{prefix}, *n);
}

}  // namespace mirel

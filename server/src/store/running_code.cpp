#include "store/running_code.hpp"

#include <limits>
#include <optional>

#include "store/records.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// The number after the prefix of a code made only of the prefix and digits
// (saturating), or none.
std::optional<std::uint64_t> code_number(const Json& code, std::string_view prefix) {
  if (!code.is_string()) return std::nullopt;
  std::string_view text = code.get_ref<const std::string&>();
  if (!text.starts_with(prefix) || text.size() == prefix.size()) return std::nullopt;
  std::uint64_t n = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : text.substr(prefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    n = n > (kMax - digit) / 10 ? kMax : n * 10 + digit;
  }
  return n;
}

std::string code_of(std::string_view prefix, std::uint64_t n) { return std::string(prefix) + std::to_string(n); }

}  // namespace

Result<std::string> next_running_code(DbConn& conn, std::string_view table, std::string_view code_column,
                                      std::string_view prefix, const std::vector<StoreFilter>& scope,
                                      std::optional<std::int64_t> scope_count) {
  Result<std::int64_t> count = scope_count ? Result<std::int64_t>(*scope_count) : count_rows_where(conn, table, scope);
  if (!count) return fail(count.error());
  std::string code = code_of(prefix, static_cast<std::uint64_t>(*count) + 1);
  const FieldName column{code_column};  // a name of the caller's code
  std::vector<StoreFilter> same_code = scope;
  same_code.push_back(F::Eq(column, code));
  auto taken = count_rows_where(conn, table, same_code);
  if (!taken) return fail(taken.error());
  if (*taken == 0) return code;
  std::vector<StoreFilter> with_prefix = scope;
  with_prefix.push_back(
      F::Raw(std::string("\"") + std::string(code_column) + "\" GLOB ?", {std::string(prefix) + "[0-9]*"}));
  auto rows = select_rows(conn, table, StoreQuery{.filters = with_prefix, .columns = std::vector<FieldName>{column}});
  if (!rows) return fail(rows.error());
  std::uint64_t highest = 0;
  for (const Json& row : *rows) {
    if (auto n = code_number(row[std::string(code_column)], prefix); n && *n > highest) highest = *n;
  }
  return code_of(prefix, highest == std::numeric_limits<std::uint64_t>::max() ? highest : highest + 1);
}

}  // namespace mirel

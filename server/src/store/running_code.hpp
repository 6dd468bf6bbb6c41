#pragma once
// Running codes of documents: a prefix and a number per shop and kind.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// The code of a new row of `table` among the rows that `scope` selects (the
// shop's rows of one kind): the prefix and n = the number of those rows + 1.
// When a row of the scope already carries that code (a row was deleted since),
// n is the highest number of the scope's codes of that prefix + 1 instead, so
// no two rows of a scope share a code. Call it under the database lock, in
// the transaction that inserts the row. `scope_count`, when given, is the
// number of the scope's rows as the caller knows it already (a kept count),
// so they are not counted again.
Result<std::string> next_running_code(DbConn& conn, std::string_view table, std::string_view code_column,
                                      std::string_view prefix, const std::vector<StoreFilter>& scope,
                                      std::optional<std::int64_t> scope_count = std::nullopt);

// The shape of a running code: the prefix, the number, then a fixed tail
// ("THN" 2 "-NH7": the second return of import order NH7).
struct RunningCodeForm {
  std::string_view prefix;
  std::string_view suffix = {};
};

// The code text of `form` with number n.
std::string running_code_text(const RunningCodeForm& form, std::uint64_t n);

// The number of next_running_code for a code of any form: the scope's count
// (or `scope_count`) + 1, unless a row of the scope carries that code
// already; then the highest number among the scope's codes of the form + 1.
// Only codes made exactly of the prefix, digits and the suffix count.
Result<std::uint64_t> next_running_number(DbConn& conn, std::string_view table, std::string_view code_column,
                                          const RunningCodeForm& form, const std::vector<StoreFilter>& scope,
                                          std::optional<std::int64_t> scope_count = std::nullopt);

}  // namespace mirel

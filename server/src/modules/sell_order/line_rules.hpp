#pragma once
// The lines of an order body: taken out of the body and checked, line by
// line, against a rule table before anything reads them.
#include <cstddef>
#include <span>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/field_rules.hpp"

namespace mirel {

// The 18 line fields a sale create or update may send (none required).
extern const std::span<const FieldRule> kSellLineRules;
// The 6 line fields of a return order.
extern const std::span<const FieldRule> kReturnLineRules;

inline constexpr std::size_t kMaxOrderLines = 100;

// Removes SellLines from the body and gives its lines, each stripped of the
// keys no rule names and checked (trim_and_check_fields). Refuses with
// "validate" a missing or non-list SellLines, fewer than `min_count` or more
// than 100 lines, and a line that is not an object; a rule failure of a line
// is given back as the rule check made it.
Result<std::vector<Json>> take_and_validate_sell_lines(Json& body, std::span<const FieldRule> rules,
                                                       std::size_t min_count);

}  // namespace mirel

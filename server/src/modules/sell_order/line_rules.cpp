/*
 * Holds the field tables for sale lines and return lines, and the one routine that takes the lines
 * out of an order body and checks them against the table its caller picks. Lines leave it as
 * separate objects owned by the caller, in the order they were sent.
 */
#include "modules/sell_order/line_rules.hpp"

#include <array>

namespace mirel {

namespace {

using K = FieldKind;

// A key without a rule here is stripped from the line, so a new line field reaches later code only
// once it has a row in this table.
constexpr std::array kSellLines = {
    FieldRule{"productId", K::Text, false, false},
    FieldRule{"price", K::NonNegativeNumber, false, false},
    FieldRule{"priceReal", K::NonNegativeNumber, false, false},
    FieldRule{"quantity", K::NonNegativeNumber, false, false},
    FieldRule{"discountType", K::Text, false, false},
    FieldRule{"discountValue", K::Number, false, false},
    FieldRule{"productAmount", K::NonNegativeNumber, false, false},
    FieldRule{"promotionId", K::Text, false, true},
    FieldRule{"promotionType", K::Text, false, true},
    FieldRule{"promotionValue", K::Number, false, true},
    FieldRule{"note", K::Text, false, true},
    FieldRule{"localComboId", K::Text, false, true},
    FieldRule{"toppingRootId", K::Text, false, true},
    FieldRule{"toppingValue", K::Number, false, false},
    FieldRule{"employeeId", K::Text, false, true},
    FieldRule{"batchNo", K::Text, false, true},
    FieldRule{"expDate", K::Text, false, true},
    FieldRule{"metaInfo", K::Object, false, true},
};

// Unlike the sale table, the amounts and the quantity use the plain number kind here, not the
// non-negative one.
constexpr std::array kReturnLines = {
    FieldRule{"parentLineId", K::Text, false, true},    FieldRule{"productId", K::Text, true, false},
    FieldRule{"productAmount", K::Number, true, false}, FieldRule{"priceReal", K::Number, true, false},
    FieldRule{"quantity", K::Number, true, false},      FieldRule{"note", K::Text, false, true},
};

}  // namespace

// The spans only view the arrays above, which live as long as the program. The extern declarations
// in the header give these constants external linkage; a const at namespace scope would otherwise
// be local to this source.
const std::span<const FieldRule> kSellLineRules = kSellLines;
const std::span<const FieldRule> kReturnLineRules = kReturnLines;

Result<std::vector<Json>> take_and_validate_sell_lines(Json& body, std::span<const FieldRule> rules,
                                                       std::size_t min_count) {
  // Stays null when the body is not an object or has no SellLines, so both cases are refused by
  // the list test below.
  Json taken;
  if (body.is_object()) {
    auto it = body.find("SellLines");
    if (it != body.end()) {
      // The list is moved out and its key erased before any check, so the body has lost SellLines
      // even when the lines are refused.
      taken = std::move(*it);
      body.erase(it);
    }
  }
  // With min_count 1 an empty list is refused; with 0 it passes and gives an empty vector. Exactly
  // 100 lines are still accepted.
  if (!taken.is_array() || taken.size() < min_count || taken.size() > kMaxOrderLines) return fail_code("validate");
  std::vector<Json> lines;
  lines.reserve(taken.size());
  for (Json& line : taken) {
    if (!line.is_object()) return fail_code("validate");
    // The check edits the line in place, so it has to run before the line is moved into the
    // result.
    if (auto ok = trim_and_check_fields(line, rules); !ok) return fail(ok.error());
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace mirel

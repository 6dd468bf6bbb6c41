/*
 * Spells an amount in Vietnamese by cutting it into groups of three digits from the right,
 * spelling each with spell_number_below_thousand and joining them with scale words. The pieces
 * bring their own spaces, and only the ends of the finished text are trimmed.
 */
#include "modules/excel_export/spelled_amount.hpp"

#include <cmath>
#include <limits>
#include <string_view>

namespace mirel {

namespace {

constexpr std::string_view kNumberWords[20] = {
    "",         "một",      "hai",       "ba",       "bốn",      "năm",      "sáu",
    "bảy",      "tám",      "chín",      "mười",     "mười một", "mười hai", "mười ba",
    "mười bốn", "mười lăm", "mười sáu", "mười bảy", "mười tám", "mười chín"};

// The scale word of each group of three digits, from the right; 2^64 has
// seven groups.
constexpr std::string_view kScaleWords[7] = {"", "nghìn", "triệu", "tỷ", "nghìn tỷ", "triệu tỷ", "tỷ tỷ"};

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

// Takes off the leading digit and recurses on the rest, at most twice. 305 gives "ba trăm năm"; 20
// gives "hai mươi " with a trailing space, because the rest 0 is the empty word.
std::string spell_number_below_thousand(unsigned n) {
  if (n < 20) return std::string(kNumberWords[n]);
  if (n < 100) return std::string(kNumberWords[n / 10]) + " mươi " + spell_number_below_thousand(n % 10);
  return std::string(kNumberWords[n / 100 % 10]) + " trăm " + spell_number_below_thousand(n % 100);
}

std::string spell_amount_vietnamese(double amount) {
  // Zero needs its own answer, since the loop below would add no group and leave the text empty.
  if (amount == 0) return "không";
  std::uint64_t number = 0;
  if (amount > 0) {
    const double whole = std::floor(amount);
    // 2^64 as a double: anything at or above it is capped.
    number = whole >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                             : static_cast<std::uint64_t>(whole);
  }
  std::string result;
  for (std::size_t position = 0; number != 0; ++position, number /= 1000) {
    const auto group = static_cast<unsigned>(number % 1000);
    // An empty group is left out with its scale word, but `position` still advances: 5,000,000
    // skips two groups and spells 5 with "triệu".
    if (group == 0) continue;
    result = spell_number_below_thousand(group) + " " + std::string(kScaleWords[position]) + " " + result;
  }
  return std::string(trim_spaces(result));
}

}  // namespace mirel

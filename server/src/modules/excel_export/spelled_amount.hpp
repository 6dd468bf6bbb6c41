#pragma once
// Amounts in Vietnamese words, for the documents that carry the total in
// words (price quotes, pay-book statements).
#include <cstdint>
#include <string>

namespace mirel {

// 0 gives "không"; otherwise the floor of a positive amount (capped at the
// largest 64-bit unsigned value; negative amounts and NaN give 0, so the
// empty text) spelled group by group of three digits, each followed by its
// scale word ("", "nghìn", "triệu", "tỷ", "nghìn tỷ", "triệu tỷ",
// "tỷ tỷ"), the result trimmed at both ends. Spaces inside are kept as the
// pieces bring them: 100,000 gives "một trăm  nghìn" (two spaces).
std::string spell_amount_vietnamese(double amount);

// 0 to 999: "" for 0, the word table below 20, "{tens} mươi {rest}",
// "{hundreds} trăm {rest}".
std::string spell_number_below_thousand(unsigned n);

}  // namespace mirel

#include "modules/orders/order_letters.hpp"

#include <string_view>

#include "text/codes.hpp"

namespace mirel {

namespace {

// All 26 letters (the contact codes' CODE_LETTERS leave some out).
constexpr std::string_view kOrderLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t kOrderLetterCount = 6;

}  // namespace

std::string random_order_letters() { return random_string_from(kOrderLetters, kOrderLetterCount); }

}  // namespace mirel

#pragma once
// The one test of a decimal digit that the text readers share: '0' to '9'
// and nothing else (no locale, no other script's digits). A char past
// ASCII, as the bytes of UTF-8 are, converts to no digit.

namespace mirel {

constexpr bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace mirel

#include "modules/product/product_tools.hpp"

#include "store/open.hpp"

namespace mirel {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

int hex_value(char digit) { return digit <= '9' ? digit - '0' : digit - 'a' + 10; }

}  // namespace

std::string derive_stable_uuid(std::string_view a, std::string_view b) {
  std::string input;
  input.reserve(a.size() + 1 + b.size());
  input.append(a).append("@").append(b);
  // 32 hex digits are the first 16 bytes; digit 2i is the high nibble of
  // byte i. Byte 6 keeps its low nibble under version 5; byte 8 keeps its low
  // six bits under the variant 10xxxxxx.
  const std::string hex = sha256_hex(input).substr(0, 32);
  std::string marked = hex;
  marked[12] = '5';
  marked[16] = kHexDigits[8 | (hex_value(hex[16]) & 0x3)];
  return marked.substr(0, 8) + "-" + marked.substr(8, 4) + "-" + marked.substr(12, 4) + "-" + marked.substr(16, 4) +
         "-" + marked.substr(20, 12);
}

}  // namespace mirel

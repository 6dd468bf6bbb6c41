#pragma once
// Small helpers of the tests that read lists through HTTP: a value written
// into a query string, and the keys of an answer in their order.
#include <cctype>
#include <string>
#include <vector>

#include "test_server.hpp"

namespace mirel::test {

// Percent-encodes every byte but letters, digits, '-', '_' and '.'.
inline std::string url_encode(const std::string& text) {
  std::string out;
  const char* hex = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

inline std::vector<std::string> keys_in_order(const TJson& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace mirel::test

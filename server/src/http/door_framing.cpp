/*
 * Stateless checks on a request's method, its parsed fields and raw buffered bytes.
 */
#include "http/door_framing.hpp"

#include <algorithm>

namespace mirel {

namespace bhttp = boost::beast::http;

bool known_method(std::string_view m) {
  // Case matters: "get" is not known.
  return m == "GET" || m == "POST" || m == "PUT" || m == "DELETE" || m == "OPTIONS" || m == "PATCH" || m == "HEAD";
}

bool framing_sound(const bhttp::fields& fields, bool chunked) {
  const auto lengths = fields.count(bhttp::field::content_length);
  if (lengths > 1) return false;
  if (lengths == 1) {
    const auto value = fields[bhttp::field::content_length];
    // all_of holds for an empty value, so emptiness is tested first.
    if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) return false;
  }
  return fields.count(bhttp::field::transfer_encoding) == 0 || chunked;
}

bool has_bare_lf(std::string_view bytes) {
  // In "5\r\n\n" the LF at 2 passes and the one at 3 is bare; a LF at 0 counts as bare too.
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1))
    if (at == 0 || bytes[at - 1] != '\r') return true;
  return false;
}

}  // namespace mirel

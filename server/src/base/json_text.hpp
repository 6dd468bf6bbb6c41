#pragma once
// Reading JSON text that comes from outside the program: request bodies,
// query values, form fields and texts stored by earlier requests.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace mirel {

// Deepest nesting of objects and lists accepted. No body of the API nests
// past a dozen levels; the limit keeps every recursive walk of a parsed value
// (copy, compare, dump, the record store's side storage) far from the end of
// a thread's stack.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Parses `text` as one JSON value. Refused, with the reason as text: text
// that is not JSON, nesting deeper than kMaxJsonDepth (found by a scan of the
// bytes before the parser runs), and numbers outside the range of a double
// (such as 1e400 or -1e400; a number too small to represent reads as 0).
// The literals NaN and Infinity are not JSON and are refused as such.
std::expected<Json, std::string> parse_json_text(std::string_view text);

// The deepest nesting of objects and lists in `text`, counted outside
// strings; text that is not JSON may give any count the parser would reach
// before it fails.
std::size_t json_nesting_depth(std::string_view text);

}  // namespace mirel

#include "base/json_text.hpp"

namespace mirel {

std::size_t json_nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;  // the escaped character never closes the string
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

std::expected<Json, std::string> parse_json_text(std::string_view text) {
  // The parser would accept any depth; refuse before a deep value exists.
  if (json_nesting_depth(text) > kMaxJsonDepth)
    return std::unexpected("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    // parse_error for text that is not JSON; out_of_range for a number
    // beyond the range of a double.
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace mirel

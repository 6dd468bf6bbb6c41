/*
 * Puts names and texts into SQL quotes through one shared routine that varies only in the quote
 * character, and builds lists of quoted names on top of it.
 */
#include "text/sql_identifier.hpp"

#include <algorithm>

namespace mirel {
namespace {

// `text` wrapped in `quote`, each `quote` inside doubled (SQL's one escape
// for both kinds of quoted text).
std::string quoted(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back(quote);
  for (char c : text) {
    // In single quotes, it's becomes 'it''s'.
    if (c == quote) out.push_back(quote);
    out.push_back(c);
  }
  out.push_back(quote);
  return out;
}

// `to` is held to the number of names, so the default std::dynamic_extent means up to the end, and
// a `from` at or past that end gives an empty text.
template <class Name>
std::string joined_names(std::span<const Name> names, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < std::min(to, names.size()); ++i)
    out += (i > from ? ", " : "") + quote_identifier(names[i]);
  return out;
}

}  // namespace

std::string quoted_names(std::span<const std::string_view> names, std::size_t from, std::size_t to) {
  return joined_names(names, from, to);
}

std::string quoted_names(std::span<const std::string> names, std::size_t from, std::size_t to) {
  return joined_names(names, from, to);
}

std::string quote_identifier(std::string_view name) { return quoted(name, '"'); }

std::string quote_text_literal(std::string_view text) { return quoted(text, '\''); }

}  // namespace mirel

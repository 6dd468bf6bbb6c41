#include "text/sql_identifier.hpp"

namespace mirel {
namespace {

// `text` wrapped in `quote`, each `quote` inside doubled (SQL's one escape
// for both kinds of quoted text).
std::string quoted(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back(quote);
  for (char c : text) {
    if (c == quote) out.push_back(quote);
    out.push_back(c);
  }
  out.push_back(quote);
  return out;
}

}  // namespace

std::string quote_identifier(std::string_view name) { return quoted(name, '"'); }

std::string quote_text_literal(std::string_view text) { return quoted(text, '\''); }

}  // namespace mirel

/*
 * Reads the list routes' texts without reporting an error; the row offset is built on the page
 * index.
 */
#include "modules/product/list_params.hpp"

#include <cmath>
#include <limits>

#include "text/values.hpp"

namespace mirel {

std::optional<std::string> read_text_param(const QueryParams& query, const std::string& key) {
  const std::string* value = query.get(key);
  if (!value || value->empty()) return std::nullopt;
  return *value;
}

std::int64_t read_page_index(const QueryParams& query) {
  const std::string* page = query.get("page");
  if (!page) return 0;
  auto number = parse_decimal_number(*page);
  if (!number) return 0;
  std::int64_t whole = saturating_trunc_to_i64(*number);
  // Subtracting 1 from the minimum would overflow a signed integer, which is undefined.
  if (whole == std::numeric_limits<std::int64_t>::min()) return whole;
  return whole - 1;
}

std::int64_t product_page_offset(const QueryParams& query) {
  return saturating_page_offset(read_page_index(query), kProductPageSize);
}

std::string_view sort_direction_of(std::string_view text) {
  // The length test keeps both lookups within four characters: "DeSc" gives DESC, "desc " with its
  // trailing space gives ASC.
  if (text.size() != 4) return "ASC";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "desc"[i]) return "ASC";
  }
  return "DESC";
}

}  // namespace mirel

#pragma once
// The query parameters of the product list routes, read leniently: a value
// that does not read falls back instead of being refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/readers.hpp"

namespace mirel {

// Rows of a product list page.
inline constexpr std::int64_t kProductPageSize = 20;

// The value under the key when it is present and not empty, else none.
std::optional<std::string> read_text_param(const QueryParams& query, const std::string& key);
// The zero-based page index of `page` (counted from 1): the number read as a
// decimal (no white space around it; "2.7", "1e1", "inf" and "NaN" read),
// cut toward zero (NaN 0, saturating at the 64-bit ends), less 1 without
// going below the 64-bit minimum. Missing or unreadable: 0. So "1" gives 0,
// "2.9" gives 1, "0" gives -1. Offsets come from saturating_page_offset
// (text/values.hpp), so a huge index is an empty page and a negative one the
// first.
std::int64_t read_page_index(const QueryParams& query);
// The row offset of that page: saturating_page_offset(index, 20).
std::int64_t product_page_offset(const QueryParams& query);
// "DESC" when the text is "desc" in any letter case, else "ASC".
std::string_view sort_direction_of(std::string_view text);

}  // namespace mirel

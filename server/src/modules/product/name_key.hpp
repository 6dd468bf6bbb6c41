#pragma once
// The product name key: products are told apart by a folded form of their
// name (`slug`) and its CRC-32 (`crcSlug`), looked up on the
// (shopId, active, crcSlug) index and then compared by slug.
#include <cstdint>
#include <string>
#include <string_view>

namespace mirel {

// The folded name: lower case, Vietnamese letters without marks, most
// punctuation removed, spaces turned into dashes. Callers hand in the name
// already trimmed.
std::string product_name_slug(std::string_view name);
// CRC-32 (ISO-HDLC, as zlib computes it) of the slug's bytes, read as a
// signed 32-bit value; 0 for the empty slug.
std::int64_t slug_checksum(std::string_view slug);

}  // namespace mirel

/*
 * Derives a product name's slug and the slug's signed checksum.
 */
#include "modules/product/name_key.hpp"

#include <zlib.h>

#include "text/slug.hpp"

namespace mirel {

std::string product_name_slug(std::string_view name) { return make_slug(name); }

std::int64_t slug_checksum(std::string_view slug) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(slug.data()), static_cast<uInt>(slug.size()));
  // A set top bit gives a negative result: "123456789" has CRC 0xCBF43926, returned as -873187034.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(crc));
}

}  // namespace mirel

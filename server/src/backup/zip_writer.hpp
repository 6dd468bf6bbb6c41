#pragma once
// A zip archive written whole into a memory buffer, with the fields every
// backup carries: entries dated 1980-01-01 00:00, Unix mode 0644 regular
// files, made by Unix, version 1.0 to extract a stored entry and 2.0 a
// deflated one, the UTF-8 flag only on a name with a non-ASCII byte, sizes
// and checksums in the local headers (no data descriptors), no comments.
// An entry of 4 GiB or more is refused; an entry that starts beyond 4 GiB
// gets the ZIP64 offset field in the central directory.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backup/secret_bytes.hpp"

namespace mirel {

class ZipWriter {
 public:
  enum class Method : std::uint16_t { Stored = 0, Deflated = 8 };

  // Appends to `out`, which the caller owns (and wipes).
  explicit ZipWriter(SecretBytes& out) : out_(out) {}

  // Adds one entry; deflated entries use the default level (6). Refuses an
  // entry of 4 GiB or more and a name of 64 KiB or more.
  std::expected<void, std::string> add(std::string_view name, Method method, std::span<const std::uint8_t> data);
  // Writes the central directory and the end records.
  std::expected<void, std::string> finish();

 private:
  struct CentralEntry {
    std::string name;
    Method method;
    std::uint32_t crc;
    std::uint32_t compressed;
    std::uint32_t size;
    std::uint64_t offset;
  };
  SecretBytes& out_;
  std::vector<CentralEntry> entries_;
};

}  // namespace mirel

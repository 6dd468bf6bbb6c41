#pragma once
// A zip archive written front to back into a sink, with the fields every
// backup carries: entries dated 1980-01-01 00:00, Unix mode 0644 regular
// files, made by Unix, version 1.0 to extract a stored entry and 2.0 a
// deflated one, the UTF-8 flag only on a name with a non-ASCII byte, sizes
// and checksums in the local headers (no data descriptors), no comments.
// ZIP64 fields appear only where a value needs them: an entry of 4 GiB or
// more (packed or not) gets the ZIP64 extra field with both sizes in its
// local header and in the central directory (version 4.5 to extract), an
// entry that starts beyond 4 GiB the ZIP64 offset field in the central
// directory, and an archive whose directory starts or ends beyond 4 GiB (or
// lists 65,535 entries or more) the ZIP64 end record and its locator. An
// archive whose values all fit in 32 bits has none of them.
// Our own writer, not libzip (linked, and it writes ZIP64): libzip builds an
// archive in a file or buffer it seeks back into at close, and a backup
// streams straight into the age encryption with no plain copy on disk.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backup/secret_bytes.hpp"

namespace mirel {

class ZipWriter {
 public:
  enum class Method : std::uint16_t { Stored = 0, Deflated = 8 };
  // Takes the archive's next bytes; false stops the writing.
  using Sink = std::function<bool(std::span<const std::uint8_t>)>;

  // Appends to `out`, which the caller owns (and wipes).
  explicit ZipWriter(SecretBytes& out);
  // Gives every byte to `sink` as it is made; nothing of the archive is
  // kept but the central directory's entries.
  explicit ZipWriter(Sink sink) : sink_(std::move(sink)) {}

  // Adds one entry held in memory; deflated entries use the default level
  // (6). Refuses a name of 64 KiB or more.
  std::expected<void, std::string> add(std::string_view name, Method method, std::span<const std::uint8_t> data);
  // Adds the file at `path`, read in blocks: stored, or (Deflated) as
  // deflate's stored blocks, for data that does not compress such as an
  // encrypted database, so that its packed size is known before its bytes
  // are written. The file is read twice, its checksum first; refuses one
  // that changes between the reads and a read error.
  std::expected<void, std::string> add_file(std::string_view name, Method method, const std::filesystem::path& path);
  // Writes the central directory and the end records.
  std::expected<void, std::string> finish();

 private:
  struct CentralEntry {
    std::string name;
    Method method;
    std::uint32_t crc;
    std::uint64_t compressed;
    std::uint64_t size;
    std::uint64_t offset;
  };
  std::expected<void, std::string> put_local_header(std::string_view name, Method method, std::uint32_t crc,
                                                    std::uint64_t compressed, std::uint64_t size);
  std::expected<void, std::string> flush();
  void put_central_entry(const CentralEntry& e);
  Sink sink_;
  SecretBytes buf_;  // bytes made and not yet given to the sink
  std::uint64_t offset_ = 0;
  std::vector<CentralEntry> entries_;
};

#ifdef MIREL_TEST_HOOKS
// Lowers the bound from which a size or an offset takes its ZIP64 field
// (2^32 - 1 otherwise), so that tests take that road on small files;
// meant for start-up, before any archive is written.
void set_zip64_bound_for_test(std::uint64_t bytes);
#endif

}  // namespace mirel

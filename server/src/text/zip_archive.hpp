#pragma once
// A zip package read from bytes in memory (libzip), its entries inflated
// under two bounds: no entry may give more bytes than its header declares,
// and all entries read from one package together may not give more than the
// package's budget. So a small upload cannot expand into unbounded memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// Bytes all entries of one package may inflate to, together.
inline constexpr std::uint64_t kZipInflateBudget = 256ull * 1024 * 1024;

class ZipArchive {
 public:
  // None when the bytes are not a zip package. The bytes must outlive the
  // archive (they are read in place, not copied).
  static std::optional<ZipArchive> open(std::string_view bytes, std::uint64_t budget = kZipInflateBudget);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  bool contains(std::string_view name) const;
  // Streams the named entry to `sink` in chunks. False when the entry is
  // missing or broken, when it inflates beyond its declared size or the
  // package's remaining budget, or when the sink returns false.
  bool read_entry(std::string_view name, const std::function<bool(const char*, std::size_t)>& sink);
  // The whole entry as bytes, under the same bounds.
  std::optional<std::string> read_entry_bytes(std::string_view name);

 private:
  struct Handle;
  explicit ZipArchive(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace mirel

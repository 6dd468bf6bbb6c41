#pragma once
// A zip package read from bytes in memory (libzip), its entries inflated
// under two bounds: no entry may give more bytes than its header declares,
// and all entries read from one package together may not give more than the
// package's budget. So a small upload cannot expand into unbounded memory.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;
struct zip_file;

namespace mirel {

// Bytes all entries of one package may inflate to, together.
inline constexpr std::uint64_t kZipInflateBudget = 256ull * 1024 * 1024;

// Takes each inflated chunk; false stops the read.
using ZipSink = std::function<bool(const char*, std::size_t)>;

// How the read of one entry ended.
enum class ZipReadEnd {
  Whole,       // every declared byte, and no more
  Short,       // the entry ended cleanly before its declared size
  Longer,      // the entry gave more than it declares (stopped there)
  OverBudget,  // its declared size is beyond the package's remaining budget (nothing read)
  Broken,      // the inflater failed (a checksum mismatch at the end included)
  Stopped,     // the sink returned false
};

class ZipArchive {
  struct Handle;

 public:
  // What empty bytes open as: no package at all, or a package of no entries.
  enum class EmptyBytes { NotAZip, NoEntries };

  // None when the bytes are not a zip package (no end record, a bad central
  // directory). The bytes must outlive the archive (they are read in place,
  // not copied).
  static std::optional<ZipArchive> open(std::string_view bytes, std::uint64_t budget = kZipInflateBudget,
                                        EmptyBytes empty = EmptyBytes::NotAZip);
  // A temporary string would be gone before the archive's first read, so
  // opening one does not compile: keep the bytes in a variable first.
  template <class Bytes>
    requires std::same_as<Bytes, std::string>
  static std::optional<ZipArchive> open(Bytes&& bytes, std::uint64_t budget = kZipInflateBudget,
                                        EmptyBytes empty = EmptyBytes::NotAZip) = delete;

  // The same for a package in a file, read from it as entries are read
  // (the file must stay in place while the archive is open); none also when
  // the file cannot be opened.
  static std::optional<ZipArchive> open_file(const std::string& path, std::uint64_t budget = kZipInflateBudget,
                                             EmptyBytes empty = EmptyBytes::NotAZip);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  // The number of entries the central directory lists.
  std::uint64_t count() const;
  // The entry's name and declared uncompressed size as the central directory
  // lists them, read without opening the entry (none: no such index).
  struct Listed {
    std::string name;
    std::uint64_t size = 0;
  };
  std::optional<Listed> listed(std::uint64_t index) const;

  // One entry open for reading: its name as listed (raw bytes, not
  // re-encoded) and its declared uncompressed size. It must not outlive its
  // archive, and is read once.
  class Entry {
   public:
    Entry(Entry&& o) noexcept;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    Entry& operator=(Entry&&) = delete;
    ~Entry();
    // Streams the entry to `sink` in chunks, charging what it inflated to the
    // package's budget. The chunk buffer is wiped before it returns.
    ZipReadEnd read(const ZipSink& sink);
    // The inflater's text for a Broken read.
    std::string error_text() const;

    std::string name;
    std::uint64_t size = 0;
    // Its stored (compressed) size; deflate inflates a byte to at most
    // kMaxInflateRatio bytes, so this bounds what it can truly give.
    std::uint64_t packed_size = 0;
    static constexpr std::uint64_t kMaxInflateRatio = 1032;
    // The declared size, no more than the stored bytes can inflate to: what
    // a caller may size a buffer by before reading.
    std::uint64_t plausible_size() const;

   private:
    friend class ZipArchive;
    Entry(zip_file* file, Handle* archive, std::string n, std::uint64_t s);
    zip_file* file_;
    Handle* archive_;
  };
  // None when the entry cannot be opened (no such index, encrypted, an
  // unknown method, a bad local header).
  std::optional<Entry> open_entry(std::uint64_t index);
  // The entry of that name, or none as above or when no entry has the name.
  std::optional<Entry> open_entry(std::string_view name);

  bool contains(std::string_view name) const;
  // Streams the named entry to `sink` in chunks. False when the entry is
  // missing or broken, when it inflates to more or less than its declared
  // size or beyond the package's remaining budget, or when the sink returns
  // false.
  bool read_entry(std::string_view name, const ZipSink& sink);
  // The whole entry as bytes, under the same bounds.
  std::optional<std::string> read_entry_bytes(std::string_view name);

 private:
  explicit ZipArchive(std::unique_ptr<Handle> handle);
  // The archive over an open package (none when it is null).
  static std::optional<ZipArchive> adopt(zip* archive, std::uint64_t budget);
  std::unique_ptr<Handle> handle_;
};

}  // namespace mirel

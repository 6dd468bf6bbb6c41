#pragma once
// A zip archive read from a buffer in memory (libzip). The buffer must
// outlive the reader; nothing is copied or written to disk.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

struct zip;
struct zip_file;

namespace mirel {

class ZipReader {
 public:
  // None when the buffer is not a readable archive (no end record, a bad
  // central directory).
  static std::optional<ZipReader> open(std::span<const std::uint8_t> bytes);
  ~ZipReader();
  ZipReader(ZipReader&& o) noexcept : archive_(o.archive_) { o.archive_ = nullptr; }
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  ZipReader& operator=(ZipReader&&) = delete;

  std::uint64_t count() const;

  // One entry open for reading: its name as listed, its declared
  // uncompressed size, and its data. read() gives the bytes read (0 at the
  // end) or -1 on an error (a checksum mismatch at the end included).
  class Entry {
   public:
    ~Entry();
    Entry(Entry&& o) noexcept : file_(o.file_), name(std::move(o.name)), size(o.size) { o.file_ = nullptr; }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    long long read(std::uint8_t* buf, std::size_t n);
    // The reader's text for the last failed read.
    std::string error_text() const;

   private:
    friend class ZipReader;
    Entry(zip_file* f, std::string n, std::uint64_t s) : file_(f), name(std::move(n)), size(s) {}
    zip_file* file_;

   public:
    std::string name;
    std::uint64_t size;
  };
  // None when the entry cannot be opened (encrypted, an unknown method, a
  // bad local header).
  std::optional<Entry> open_entry(std::uint64_t index);

 private:
  explicit ZipReader(zip* a) : archive_(a) {}
  zip* archive_;
};

}  // namespace mirel

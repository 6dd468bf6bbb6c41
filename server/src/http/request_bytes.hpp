#pragma once
// The body of one request as the front door (http/front_door.hpp) gathers
// it off its connection before any worker sees it (decoded: no chunk
// framing), kept in memory while small and in an unnamed temporary file past
// that, so a multi-gigabyte upload never sits whole in memory. The handler
// reads it back through Request::stream_body.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// A body of at most this many bytes stays in memory; past it, the whole body
// goes to a spool file (0600, never named in a folder).
inline constexpr std::size_t kBodyInMemory = 64 * 1024;

// Where bodies past kBodyInMemory are spooled, and how much of that disk
// they may take all together: a spool grows only while the folder's free
// room stays above what `keep` says must stay free (the store's database,
// its log and a backup beside them), so uploads, however many at once,
// never leave the store without room. Shared by every connection.
class SpoolRoom {
 public:
  SpoolRoom() = default;
  // `free` gives the folder's free bytes (default: the file system's figure).
  SpoolRoom(std::filesystem::path dir, std::function<std::uint64_t()> keep,
            std::function<std::uint64_t()> free = nullptr);
  const std::filesystem::path& dir() const { return dir_; }
  // True when `bytes` more may be spooled now.
  bool fits(std::uint64_t bytes) const;

 private:
  std::filesystem::path dir_ = std::filesystem::temp_directory_path();
  std::function<std::uint64_t()> keep_;  // these two set once before any connection
  std::function<std::uint64_t()> free_;
};

// The received body of one request. Not shared: the front door fills it on
// its connection's strand, then hands it to one worker.
class BodyBytes {
 public:
  BodyBytes() = default;
  ~BodyBytes();
  BodyBytes(BodyBytes&& other) noexcept;
  BodyBytes& operator=(BodyBytes&& other) noexcept;
  BodyBytes(const BodyBytes&) = delete;
  BodyBytes& operator=(const BodyBytes&) = delete;

  // Appends `data`; past kBodyInMemory the bytes move to a spool file in
  // the room's folder. False when the room does not fit them or the spool
  // file cannot be made or written.
  bool append(std::string_view data, const SpoolRoom& room);
  std::uint64_t size() const { return size_; }
  // The body, moved out, when it stayed in memory; none once it went to a
  // spool file (read it with read_at).
  std::optional<std::string> take_memory();
  // Copies at most `n` bytes from `offset` into `out`; the count (0 at the
  // end, or when the spool file cannot be read).
  std::size_t read_at(std::uint64_t offset, char* out, std::size_t n) const;

 private:
  bool spool(const std::filesystem::path& dir);
  std::string memory_;
  int fd_ = -1;  // the spool file, once the body outgrew memory_
  std::uint64_t size_ = 0;
};

}  // namespace mirel

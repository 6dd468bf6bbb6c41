#pragma once
// Write-behind for the long file writes of a backup (the database copy, the
// backup file, a restore's upload): their pages go to the disk a few MiB at
// a time as they are written. A file of GBs left to the kernel's own
// write-back piles up as unwritten pages until its dirty-page limits, and
// its journal commits, make every writer of the process wait, the
// requests' log writes included, and the file's final fsync hands the disk
// all of it at once. Advice to the kernel only: its failures are ignored,
// and the caller's fsync still reports the file's errors.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

namespace mirel {

// The bytes handed to the disk at a time.
inline constexpr std::uint64_t kWriteBehindChunk = std::uint64_t{8} << 20;

// For a file the caller writes front to back through `fd`: call appended()
// after each write. Each full chunk is handed to the disk, and the chunk
// before it is waited for, so the file holds at most two chunks of unwritten
// pages and its writer goes at the disk's pace. With `drop_written` the
// written chunks also leave the page cache (a file not read back soon, which
// would otherwise push the live database's pages out).
class WriteBehind {
 public:
  WriteBehind(int fd, bool drop_written) : fd_(fd), drop_(drop_written) {}
  void appended(std::uint64_t bytes);

 private:
  int fd_;
  bool drop_;
  std::uint64_t end_ = 0, handed_ = 0, done_ = 0;
};

// For a file another writer makes (SQLite writing a copy of the database,
// pages in any order): while it lives, a thread of its own hands the
// file's unwritten pages to the disk and waits for them, over and over, until
// the file has none; the file need not exist yet. Ends (joined) on
// destruction.
class FileFlusher {
 public:
  explicit FileFlusher(std::filesystem::path path);
  ~FileFlusher();
  FileFlusher(const FileFlusher&) = delete;
  FileFlusher& operator=(const FileFlusher&) = delete;

 private:
  void run();

  std::filesystem::path path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace mirel

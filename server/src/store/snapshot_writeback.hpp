#pragma once
// Write-behind for the long file writes of a backup (the database copy, the
// backup file, a restore's upload): their pages go to the disk a few MiB at
// a time as they are written. A file of GBs left to the kernel's own
// write-back piles up as unwritten pages until its dirty-page limits, and
// its journal commits, make every writer of the process wait, the
// requests' log writes included, and the file's final fsync hands the disk
// all of it at once. Advice to the kernel only: its failures are ignored,
// and the caller's fsync still reports the file's errors.
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "store/db.hpp"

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

// For a file SQLite writes (a copy of the database, pages in any order):
// while it lives, the statements of `conn` stop every few thousand steps
// and, once the file has grown by a chunk or a quarter second has passed,
// wait for the pages handed to the disk last time and hand it the file's
// new unwritten pages, on a descriptor of its own (the file need not exist
// yet). The writer itself is held to the disk's pace: a thread beside it
// only chases a writer that fills the page cache faster than the disk takes
// it, and the kernel's own write-back starts only at GBs of dirty pages on
// a large machine, which every fsync of the process then waits behind in
// the disk's queue. Runs in the writer's thread alone; its destruction takes the
// connection's progress handler away and closes the descriptor.
class PacedWrites {
 public:
  PacedWrites(DbConn& conn, std::filesystem::path path);
  ~PacedWrites();
  PacedWrites(const PacedWrites&) = delete;
  PacedWrites& operator=(const PacedWrites&) = delete;

  // One look at the file: a round when it is due. The progress handler's
  // step; public for a writer of its own and for the tests.
  void step();
  // Rounds of write-back started so far.
  std::uint64_t rounds() const { return rounds_; }

 private:
  DbConn& conn_;
  std::filesystem::path path_;
  int fd_ = -1;
  std::int64_t handed_size_ = 0;
  std::chrono::steady_clock::time_point handed_at_;
  std::uint64_t rounds_ = 0;
};

}  // namespace mirel

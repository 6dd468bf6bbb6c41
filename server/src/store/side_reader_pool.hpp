#pragma once
// The side readers long reads share: a fixed number of slots, each an open
// connection kept idle between reads or a place to open one. A read takes a
// slot (waiting while every slot is in use, never for the database lock),
// works in a read transaction of its own and gives the slot back; a
// connection that comes back still inside a transaction, or that failed, is
// closed instead of kept. Internal to the store: reads go through
// read_on_snapshot (store/read_snapshot.hpp), which opens a reader into an
// empty slot (store/snapshot.hpp).
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "store/db.hpp"

namespace mirel {

// How many side readers the process keeps at most, and the page cache of
// each while it reads (KiB, as a negative cache_size): at most 4 x 16 MiB on
// top of the live connection's cache, whatever the shop's size, and none
// at rest (an idle reader frees its pages).
inline constexpr std::size_t kSideReaders = 4;
inline constexpr int kSideReaderCacheKib = 16384;

class SideReaderPool {
 public:
  explicit SideReaderPool(std::size_t slots = kSideReaders) : slots_(slots) {}
  SideReaderPool(const SideReaderPool&) = delete;
  SideReaderPool& operator=(const SideReaderPool&) = delete;

  // Takes a slot, waiting while all are in use. Gives the idle connection
  // the slot keeps, or none when the slot is empty (the caller opens one).
  std::optional<DbConn> take();
  // Gives a slot back, with the connection to keep idle in it (none: the
  // slot stays empty). A connection inside a transaction is closed; one kept
  // gives its page cache back to the allocator.
  void give_back(std::optional<DbConn> conn);
  // Closes every idle connection (the data files are about to be swapped:
  // the caller holds them alone, so no slot is in use).
  void close_idle();

  // For tests: slots in use and connections kept idle.
  std::size_t in_use() const;
  std::size_t idle() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<DbConn> idle_;
  std::size_t in_use_ = 0;
  std::size_t slots_;
};

}  // namespace mirel

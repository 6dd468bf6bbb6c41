#pragma once
// The side readers long reads share: a fixed number of slots, each an open
// connection kept idle between reads or a place to open one. A read takes a
// slot (waiting a bounded time while every slot is in use, never for the
// database lock),
// works in a read transaction of its own and gives the slot back; a
// connection that comes back still inside a transaction, or that failed, is
// closed instead of kept. Internal to the store: reads go through
// read_on_snapshot (store/read_snapshot.hpp), which opens a reader into an
// empty slot (store/side_reader.hpp).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "store/db.hpp"
#include "store/page_caches.hpp"

namespace mirel {

// How many side readers the process keeps at most. Their page caches
// (store/page_caches.hpp, under the one bound with the live connection's):
// a main reader, a wide reader and the others smaller, whatever the shop's
// size. An idle reader keeps its pages, so the next read on it finds them
// decrypted as the live connection finds its own; SQLite drops them itself
// at the reader's next read transaction when another connection committed
// meanwhile. Reads one at a time take the main reader, whose cache holds the
// daily pages' pages, and the reads of a route known to be wide (a year's
// report, ReadHabit in store/read_snapshot.hpp) take the wide one, whose
// cache holds the year's pages from one report to the next while no sale
// comes between: a round of the year's screens reads ~140 MiB, which
// churned a main reader they shared with the daily pages (the small pages
// read theirs again at every round). Reads beside those take the others.
inline constexpr std::size_t kSideReaders = 4;
static_assert(page_caches_kib(kSideReaders - 2) <= kPageCachesBoundKib,
              "the page caches together exceed their bound");

// Which reader a read asks the pool for: the main one (a daily page), the
// wide one (a read of a route known to read thousands of pages), or one
// apart from both (a long read's rows: the sales screen's whole catalogue,
// an export, whose pages would churn either).
enum class ReaderWant : std::uint8_t { Main, Wide, Apart };

class SideReaderPool {
 public:
  // A reader with the mark of the planner statistics it loaded when it
  // opened (a connection reads sqlite_stat1 once, at its schema's load, and
  // keeps those figures while another connection refreshes them).
  struct Reader {
    DbConn conn;
    std::uint64_t statistics = 0;
    bool main = false;  // the main reader (its cache kMainReaderCacheKib)
    bool wide = false;  // the wide reader (its cache kWideReaderCacheKib)
  };

  explicit SideReaderPool(std::size_t slots = kSideReaders) : slots_(slots) {}
  SideReaderPool(const SideReaderPool&) = delete;
  SideReaderPool& operator=(const SideReaderPool&) = delete;

  // Takes a slot: at once when one is free, else with a seat of
  // WaitRoom::Long waiting at most longest_request_wait()
  // (store/request_waits.hpp); store_busy_error() when no seat was free or
  // no slot came free in time. Gives the reader `want` names when it is
  // idle (Apart: none), else an idle spare one (neither main nor wide),
  // else none while the pool lacks the reader `want` names (Apart: always)
  // and a slot is empty (the caller opens one, marked with statistics() as
  // read before it opens), else the wide reader, else the main one: the
  // idle reader given back last of its kind. A spare reader given back for
  // the want that lacks its reader becomes it (give_back).
  Result<std::optional<Reader>> take(ReaderWant want = ReaderWant::Main);
  // Gives a slot back, with the reader to keep idle in it (none: the slot
  // stays empty) and the want it was taken for. A reader inside a
  // transaction, or one that loaded statistics older than the latest, is
  // closed; one kept keeps its page cache and its prepared statements (and
  // holds no snapshot: it is out of any transaction). A reader taken for
  // Main (Wide) kept while the pool has no main (wide) reader (none opened
  // yet, or it closed) becomes that reader, its cache grown to
  // kMainReaderCacheKib (kWideReaderCacheKib).
  void give_back(std::optional<Reader> reader, ReaderWant want = ReaderWant::Main);
  // Closes every idle connection (the data files are about to be swapped:
  // the caller holds them alone, so no slot is in use).
  void close_idle();

  // The mark of the latest planner statistics; statistics_refreshed() is
  // called once the live connection has written new ones: the idle readers
  // close, and each reader in use closes when it comes back, so every read
  // from then on plans with the new figures.
  std::uint64_t statistics() const;
  void statistics_refreshed();

  // For tests: slots in use and connections kept idle.
  std::size_t in_use() const;
  std::size_t idle() const;
  bool has_main() const;
  bool has_wide() const;

 private:
  // Clears the marks of the main and the wide reader among `closing`
  // (taken out of idle_), under mutex_.
  void forget_roles(const std::vector<Reader>& closing);

  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<Reader> idle_;
  std::size_t in_use_ = 0;
  bool main_ = false;  // a main reader is open (idle or in use)
  bool wide_ = false;  // a wide reader is open (idle or in use)
  std::size_t slots_;
  std::uint64_t statistics_ = 0;
};

}  // namespace mirel

#pragma once
// The side readers the snapshot reads share (store/read_snapshot.hpp): a
// fixed number of slots, each an open connection kept idle between reads or
// a place to open one. A read takes a slot (waiting a bounded time while
// every slot is in use, never for the database lock),
// works in a read transaction of its own and gives the slot back; a
// connection that comes back still inside a transaction, or that failed, is
// closed instead of kept. Internal to the store: reads go through
// read_on_snapshot (store/read_snapshot.hpp), which opens a reader into an
// empty slot (store/side_reader.hpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <vector>

#include "store/db.hpp"
#include "store/page_caches.hpp"
#include "store/request_waits.hpp"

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
// comes between: a round of the year's screens reads so many pages that
// it churned a main reader they shared with the daily pages (the small
// pages read theirs again at every round). Reads beside those take the
// others.
inline constexpr std::size_t kSideReaders = 4;
static_assert(page_caches_kib(kSideReaders - 2) <= kPageCachesBoundKib,
              "the page caches together exceed their bound");

// Which reader a read asks the pool for: the main one (a daily page), the
// wide one (a read of a route known to read thousands of pages), or one
// apart from both (a read of rows: the sales screen's whole catalogue,
// an export, whose pages would churn either).
enum class ReaderWant : std::uint8_t { Main, Wide, Apart };

// What a reader kept by the pool is: a spare one (its cache
// kSideReaderCacheKib), the main one (kMainReaderCacheKib) or the wide one
// (kWideReaderCacheKib). At most one reader of the pool is main, one wide.
enum class ReaderRole : std::uint8_t { Spare, Main, Wide };

class SideReaderPool {
 public:
  // A reader with the mark of the planner statistics it loaded when it
  // opened (a connection reads sqlite_stat1 once, at its schema's load, and
  // keeps those figures while another connection refreshes them).
  struct Reader {
    DbConn conn;
    std::uint64_t statistics = 0;
    ReaderRole role = ReaderRole::Spare;
    // The page cache its connection has (KiB), and the one take() gives
    // it for this read (the caller sets it: resize_cache).
    int cache_kib = kSideReaderCacheKib;
    int want_kib = kSideReaderCacheKib;
  };

  // The cache a read gets: its reader's role's size (kMainReaderCacheKib,
  // kWideReaderCacheKib) when it begins while no other read is on the
  // pool, a spare's (kSideReaderCacheKib) when it begins beside others.
  // Reads one at a time (a shop's screens opened one after another) find
  // the pages the read before left; reads at once beside a seller find
  // none (SQLite drops a reader's cache at its first read after another
  // connection's commit), so their caches would only add up: several
  // clients asking the year's screens at once answered as fast with
  // every reader at the spare's size, the process smaller.
  static int cache_for(ReaderRole role, bool beside_others);
  // Sets the connection's cache to want_kib when it has another (a
  // smaller one frees the pages past it at once); a failed pragma leaves
  // the cache as it was.
  static void resize_cache(Reader& reader);

  explicit SideReaderPool(std::size_t slots = kSideReaders) : slots_(slots) {}
  SideReaderPool(const SideReaderPool&) = delete;
  SideReaderPool& operator=(const SideReaderPool&) = delete;

  // Takes a slot: at once when one is free and nobody waits, else in the
  // pool's line (WaitRoom::Reader) until one comes free, at most until the
  // request's deadline (store/request_waits.hpp); the Waited it ended with
  // when it got none (NoSeat: the room was full, Late: the deadline
  // passed). Gives the reader `want` names when it is idle (Apart: none),
  // else an idle spare one, else none while the pool lacks the reader
  // `want` names (Apart: always) and a slot is empty (the caller opens one,
  // marked with statistics() as read before it opens), else the wide
  // reader, else the main one: the idle reader given back last of its
  // kind. A spare reader given back for the want that lacks its reader
  // becomes it (give_back). The reader's want_kib is set by cache_for.
  std::expected<std::optional<Reader>, Waited> take(ReaderWant want = ReaderWant::Main);
  // Gives a slot back, with the reader to keep idle in it (none: the slot
  // stays empty) and the want it was taken for. A reader inside a
  // transaction, or one that loaded statistics older than the latest, is
  // closed; one kept keeps its page cache and its prepared statements (and
  // holds no snapshot: it is out of any transaction). A reader taken for
  // Main (Wide) kept while the pool has no main (wide) reader (none opened
  // yet, or it closed) becomes that reader (its cache grown at its next
  // read alone, cache_for).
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
  // True while a reader of `role` (Main or Wide) is open, idle or in use.
  bool has(ReaderRole role) const;

 private:
  // Under mutex_: the roles of `closing` (taken out of idle_) are open no more.
  void forget_roles(const std::vector<Reader>& closing);
  bool& open_role(ReaderRole role) { return open_[static_cast<std::size_t>(role)]; }

  mutable std::mutex mutex_;
  // The reads waiting for a slot.
  WaitLine line_;
  std::vector<Reader> idle_;
  std::size_t in_use_ = 0;
  // Whether the reader of each role (Main, Wide) is open, idle or in use.
  std::array<bool, 3> open_{};
  std::size_t slots_;
  std::uint64_t statistics_ = 0;
};

}  // namespace mirel

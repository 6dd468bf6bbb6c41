#pragma once
// The page caches of the process's connections (KiB, as a negative
// cache_size), under one bound together: the live connection's
// (open_encrypted, store/open.hpp) and the side readers' (the main one, the
// wide one and the others of store/side_reader_pool.hpp). Each holds
// decrypted pages, so each costs its size in resident memory once a read
// filled it, and all of them fill at once when four report clients read
// beside the sales.
//
// What each saves: a cache keeps pages decrypted from one read to the next
// on its connection (about 10 µs a page that is not read again). A side
// reader keeps them only until the next commit by another connection (a
// sale): SQLite drops a reader's whole cache at its first read transaction
// after one, so beside a seller the readers' caches save the pages a read
// visits twice within itself and nothing more. The live connection writes
// the sales and keeps its pages. So a reader has the size its role gives
// it below only for a read that begins while no other read is on the pool
// (SideReaderPool::cache_for): a read beside others has a spare's
// kSideReaderCacheKib, and several clients reading at once beside a seller
// hold some 8 MiB a reader, not the sum of the sizes (docs/PERFORMANCE.md,
// "Memory beside report clients").
#include <cstddef>

namespace mirel {

// The live connection's cache: the pages a sale's statements and the small
// pages read under the lock touch again from one request to the next.
inline constexpr int kLiveConnectionCacheKib = 65536;
// The side readers' caches (store/side_reader_pool.hpp).
inline constexpr int kSideReaderCacheKib = 8192;
inline constexpr int kMainReaderCacheKib = 32768;
inline constexpr int kWideReaderCacheKib = 98304;

// The bound on every cache together: the live connection, the main and the
// wide reader and the other readers (`other_readers` of them) at their
// sizes.
inline constexpr int kPageCachesBoundKib = 212992;
constexpr int page_caches_kib(std::size_t other_readers) {
  return kLiveConnectionCacheKib + kMainReaderCacheKib + kWideReaderCacheKib +
         static_cast<int>(other_readers) * kSideReaderCacheKib;
}

}  // namespace mirel

#pragma once
// The page caches of the process's connections (KiB, as a negative
// cache_size), under one bound together with the pages deciphered lately: the
// live connection's (open_encrypted, store/open.hpp), the side readers' (the
// main one, the wide one and the others of store/side_reader_pool.hpp) and
// the kept versions every connection shares (store/decrypted_pages.hpp).
// Each holds deciphered pages, so each costs its size in resident memory
// once filled, and all of them fill at once when four report clients read
// beside the sales.
//
// What each saves: a cache keeps pages from one read to the next on its
// connection. A side reader keeps them only until the next commit by another
// connection (a sale): SQLite drops a reader's whole cache at its first read
// transaction after one, so beside a seller the readers' caches save the
// pages a read visits twice within itself and nothing more. The live
// connection writes the sales and keeps its pages. A page read again from
// the file costs a read of it and, unless its version is kept deciphered,
// its code and cipher, several times that. So a reader has the size its
// role gives it below only for a read that begins while no other read is
// on the pool (SideReaderPool::cache_for): a read beside others has a
// spare's kSideReaderCacheKib, and the memory clients reading at once
// would fill goes to the kept versions, which every reader finds after
// every sale (docs/frame/store.md, "The side readers", has the figures).
#include <cstddef>

namespace mirel {

// The live connection's cache: the pages a sale's statements and the small
// pages read under the lock touch again from one request to the next.
inline constexpr int kLiveConnectionCacheKib = 65536;
// The side readers' caches (store/side_reader_pool.hpp).
inline constexpr int kSideReaderCacheKib = 2048;
inline constexpr int kMainReaderCacheKib = 32768;
inline constexpr int kWideReaderCacheKib = 98304;
// The pages deciphered lately, for every connection
// (store/decrypted_pages.hpp): sized to hold most of the pages four report
// clients read again beside a seller; every version kept is also resident
// at rest, after a walk of the screens, until a swap or the close forgets
// them (docs/frame/store.md, "The pages deciphered lately").
inline constexpr int kDecryptedPagesKib = 49152;

// The bound on every cache together: the live connection, the main and the
// wide reader, the other readers (`other_readers` of them) at their sizes
// and the pages deciphered lately.
inline constexpr int kPageCachesBoundKib = 249856;
constexpr int page_caches_kib(std::size_t other_readers) {
  return kLiveConnectionCacheKib + kMainReaderCacheKib + kWideReaderCacheKib + kDecryptedPagesKib +
         static_cast<int>(other_readers) * kSideReaderCacheKib;
}

}  // namespace mirel

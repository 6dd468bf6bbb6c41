#include "store/wiping_allocator.hpp"

#include <sqlcipher/sqlite3.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace mirel {
namespace {

// Each block starts with a header of 8 bytes that holds the size SQLite
// asked for (rounded up to 8), as SQLite's own allocator keeps it where the
// C library cannot say a block's size: the free wipes that many bytes
// without asking the C library (malloc_usable_size reads the next chunk's
// header too, a cache miss on every free), and xSize answers from it. The
// bytes past that size were never handed out, so nothing the library wrote
// escapes the wipe. Blocks stay 8-byte aligned, all SQLite asks. The
// header's top bit marks a block of the page pool below.
constexpr std::size_t kHeaderBytes = sizeof(std::uint64_t);
static_assert(kHeaderBytes % 8 == 0);
constexpr std::uint64_t kPooledBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kSizeMask = kPooledBit - 1;

std::uint64_t* header_of(void* p) { return static_cast<std::uint64_t*>(p) - 1; }
std::uint64_t size_of(void* p) { return *header_of(p) & kSizeMask; }

int wiping_roundup(int n) { return (std::max(n, 1) + 7) & ~7; }

// THE PAGE POOL
// Blocks of a page's size (a page cache's pages, the cipher's and the
// pager's page buffers: what holds a page deciphered) come from mappings
// of the pool's own, left out of core dumps, in slots of kSlotBytes: a
// page of 4096 bytes with the page cache's own extra bytes and the header.
// 1. A freed slot is wiped, then kept on its thread's own short list, up
//    to 2 * kThreadSlots of them; past that kThreadSlots go to the pool's
//    one list. A thread whose list is empty takes kThreadSlots from the
//    pool's list at once, or else a slot never used. So the pool's mutex
//    is taken once per kThreadSlots pages (a page is taken and given back
//    at every page a reader reads into its cache), and no thread keeps
//    more than its short list of slots it does not use.
// 2. A thread that ends gives its list back to the pool's.
// 3. The pool's memory goes back only with the process, as the C library
//    keeps most of a heap's.
constexpr std::uint64_t kPooledLeast = 4096;
constexpr std::size_t kSlotBytes = 4608;
constexpr std::size_t kChunkBytes = std::size_t{4} << 20;
constexpr int kThreadSlots = 16;

struct PagePool {
  std::mutex mutex;
  void* free_slot = nullptr;  // its first 8 bytes link the next; under mutex
  char* next = nullptr;       // the current chunk's first slot never used; under mutex
  char* end = nullptr;        // under mutex
};

PagePool& page_pool() {
  static PagePool* const pool = new PagePool;  // never destroyed: freed blocks come back while the process ends
  return *pool;
}

bool pooled_size(std::uint64_t size) { return size >= kPooledLeast && size + kHeaderBytes <= kSlotBytes; }

void* next_of(void* slot) {
  void* next = nullptr;
  std::memcpy(&next, slot, sizeof next);
  return next;
}
void link(void* slot, void* next) { std::memcpy(slot, &next, sizeof next); }

// Under the pool's mutex: its list's first freed slot (nullptr: none), and
// a freed slot put first on it.
void* pop_freed(PagePool& pool) {
  void* slot = pool.free_slot;
  if (slot != nullptr) pool.free_slot = next_of(slot);
  return slot;
}
void push_freed(PagePool& pool, void* slot) {
  link(slot, pool.free_slot);
  pool.free_slot = slot;
}

// Under the pool's mutex: a slot never used, or nullptr when no chunk
// could be mapped (the C library's heap serves the block then).
void* fresh_slot(PagePool& pool) {
  if (pool.next == pool.end) {
    void* chunk = map_out_of_dumps(kChunkBytes);
    if (chunk == nullptr) return nullptr;
    pool.next = static_cast<char*>(chunk);
    pool.end = pool.next + kChunkBytes / kSlotBytes * kSlotBytes;
  }
  void* slot = pool.next;
  pool.next += kSlotBytes;
  return slot;
}

// A thread's short list (rule 1), given back when the thread ends (rule 2).
struct ThreadSlots {
  std::array<void*, 2 * kThreadSlots> slots{};
  int count = 0;
  ~ThreadSlots();
};
thread_local bool t_slots_gone = false;  // set once the thread's list was given back
thread_local ThreadSlots t_slots;

// Gives the last `n` slots of the thread's list to the pool's.
void give_to_pool(ThreadSlots& own, int n) {
  PagePool& pool = page_pool();
  std::lock_guard lock(pool.mutex);
  for (; n > 0; --n) push_freed(pool, own.slots[static_cast<std::size_t>(--own.count)]);
}

ThreadSlots::~ThreadSlots() {
  give_to_pool(*this, count);
  t_slots_gone = true;
}

std::uint64_t* take_slot() {
  if (t_slots_gone) {
    PagePool& pool = page_pool();
    std::lock_guard lock(pool.mutex);
    void* slot = pop_freed(pool);
    return static_cast<std::uint64_t*>(slot != nullptr ? slot : fresh_slot(pool));
  }
  ThreadSlots& own = t_slots;
  if (own.count == 0) {
    PagePool& pool = page_pool();
    std::lock_guard lock(pool.mutex);
    while (own.count < kThreadSlots && pool.free_slot != nullptr)
      own.slots[static_cast<std::size_t>(own.count++)] = pop_freed(pool);
    if (own.count == 0) return static_cast<std::uint64_t*>(fresh_slot(pool));
  }
  return static_cast<std::uint64_t*>(own.slots[static_cast<std::size_t>(--own.count)]);
}

void give_slot(std::uint64_t* slot) {
  if (t_slots_gone) {
    PagePool& pool = page_pool();
    std::lock_guard lock(pool.mutex);
    push_freed(pool, slot);
    return;
  }
  ThreadSlots& own = t_slots;
  if (own.count == 2 * kThreadSlots) give_to_pool(own, kThreadSlots);
  own.slots[static_cast<std::size_t>(own.count++)] = slot;
}

void* wiping_malloc(int n) {
  const auto size = static_cast<std::uint64_t>(wiping_roundup(n));
  if (pooled_size(size))
    if (std::uint64_t* slot = take_slot(); slot != nullptr) {
      *slot = size | kPooledBit;
      return slot + 1;
    }
  auto* block = static_cast<std::uint64_t*>(std::malloc(kHeaderBytes + size));
  if (block == nullptr) return nullptr;
  *block = size;
  return block + 1;
}

void wiping_free(void* p) {
  if (p == nullptr) return;
  std::uint64_t* block = header_of(p);
  const bool pooled = (*block & kPooledBit) != 0;
  explicit_bzero(block, kHeaderBytes + (*block & kSizeMask));
  if (pooled)
    give_slot(block);
  else
    std::free(block);
}

// A new block, the contents copied, the old block wiped and freed: the C
// library's realloc may move a block without wiping where it was.
void* wiping_realloc(void* p, int n) {
  if (p == nullptr) return wiping_malloc(n);
  const std::uint64_t old_size = size_of(p);
  if (static_cast<std::uint64_t>(wiping_roundup(n)) <= old_size) return p;  // fits where it is
  void* moved = wiping_malloc(n);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, p, old_size);
  wiping_free(p);
  return moved;
}

int wiping_size(void* p) { return p == nullptr ? 0 : static_cast<int>(size_of(p)); }
int wiping_init(void*) { return SQLITE_OK; }
void wiping_shutdown(void*) {}

const sqlite3_mem_methods kWipingMethods = {wiping_malloc, wiping_free,  wiping_realloc, wiping_size,
                                            wiping_roundup, wiping_init, wiping_shutdown, nullptr};

bool g_installed = false;

}  // namespace

bool install_wiping_allocator() {
  static std::once_flag once;
  std::call_once(once, [] {
    // No memory statistics: with them every allocation and every free (its
    // wiping included) of every connection takes one process-wide mutex,
    // and connections working at once queue there (docs/PERFORMANCE.md,
    // "Backup and start-up", has the side readers' opens). Nothing reads
    // the statistics (sqlite3_memory_used, the soft heap limit).
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // No first bulk of pages per page cache (the library's default carves a
    // cache's first pages from one block of the heap): every page is a
    // block of its own, from the page pool.
    (void)sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    g_installed = sqlite3_config(SQLITE_CONFIG_MALLOC, &kWipingMethods) == SQLITE_OK;
  });
  return g_installed;
}

bool wiping_allocator_installed() { return g_installed; }

void* map_out_of_dumps(std::size_t bytes) {
  void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  (void)madvise(at, bytes, MADV_DONTDUMP);
  return at;
}

}  // namespace mirel

#include "store/wiping_allocator.hpp"

#include <sqlcipher/sqlite3.h>
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace mirel {
namespace {

// Each block starts with a header of 8 bytes that holds the size SQLite
// asked for (rounded up to 8), as SQLite's own allocator keeps it where the
// C library cannot say a block's size: the free wipes that many bytes
// without asking the C library (malloc_usable_size reads the next chunk's
// header too, a cache miss on every free), and xSize answers from it. The
// bytes past that size were never handed out, so nothing the library wrote
// escapes the wipe. Blocks stay 8-byte aligned, all SQLite asks.
constexpr std::size_t kHeaderBytes = sizeof(std::uint64_t);
static_assert(kHeaderBytes % 8 == 0);

std::uint64_t* header_of(void* p) { return static_cast<std::uint64_t*>(p) - 1; }

int wiping_roundup(int n) { return (std::max(n, 1) + 7) & ~7; }

void* wiping_malloc(int n) {
  const auto size = static_cast<std::uint64_t>(wiping_roundup(n));
  auto* block = static_cast<std::uint64_t*>(std::malloc(kHeaderBytes + size));
  if (block == nullptr) return nullptr;
  *block = size;
  return block + 1;
}

void wiping_free(void* p) {
  if (p == nullptr) return;
  std::uint64_t* block = header_of(p);
  explicit_bzero(block, kHeaderBytes + *block);
  std::free(block);
}

// A new block, the contents copied, the old block wiped and freed: the C
// library's realloc may move a block without wiping where it was.
void* wiping_realloc(void* p, int n) {
  if (p == nullptr) return wiping_malloc(n);
  const std::uint64_t old_size = *header_of(p);
  if (static_cast<std::uint64_t>(wiping_roundup(n)) <= old_size) return p;  // fits where it is
  void* moved = wiping_malloc(n);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, p, old_size);
  wiping_free(p);
  return moved;
}

int wiping_size(void* p) { return p == nullptr ? 0 : static_cast<int>(*header_of(p)); }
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
    g_installed = sqlite3_config(SQLITE_CONFIG_MALLOC, &kWipingMethods) == SQLITE_OK;
  });
  return g_installed;
}

bool wiping_allocator_installed() { return g_installed; }

}  // namespace mirel

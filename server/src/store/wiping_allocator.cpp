#include "store/wiping_allocator.hpp"

#include <malloc.h>
#include <sqlcipher/sqlite3.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace mirel {
namespace {

void* wiping_malloc(int n) { return std::malloc(static_cast<std::size_t>(std::max(n, 1))); }

void wiping_free(void* p) {
  if (p == nullptr) return;
  explicit_bzero(p, malloc_usable_size(p));
  std::free(p);
}

// A new block, the contents copied, the old block wiped and freed: the C
// library's realloc may move a block without wiping where it was.
void* wiping_realloc(void* p, int n) {
  if (p == nullptr) return wiping_malloc(n);
  const std::size_t old_size = malloc_usable_size(p);
  const std::size_t new_size = static_cast<std::size_t>(std::max(n, 1));
  if (new_size <= old_size) return p;  // fits where it is
  void* moved = std::malloc(new_size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, p, old_size);
  wiping_free(p);
  return moved;
}

int wiping_size(void* p) { return p == nullptr ? 0 : static_cast<int>(malloc_usable_size(p)); }
int wiping_roundup(int n) { return (n + 7) & ~7; }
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

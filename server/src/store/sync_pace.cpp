#include "store/sync_pace.hpp"

#include <atomic>

namespace mirel {
namespace {

// The current thread's pace: on while a SyncPace lives; the bytes written to
// `file` since its last sync.
struct Pace {
  int scopes = 0;
  sqlite3_file* file = nullptr;
  std::int64_t written = 0;
};
thread_local Pace pace;

std::atomic<std::int64_t> syncs_made{0};

}  // namespace

SyncPace::SyncPace() { ++pace.scopes; }

SyncPace::~SyncPace() {
  if (--pace.scopes == 0) pace = Pace{};
}

int after_database_write(sqlite3_file* real, int amount) {
  if (pace.scopes == 0) return SQLITE_OK;
  if (pace.file != real) {
    pace.file = real;
    pace.written = 0;
  }
  pace.written += amount;
  if (pace.written < kSyncPaceBytes) return SQLITE_OK;
  pace.written = 0;
  syncs_made.fetch_add(1, std::memory_order_relaxed);
  return real->pMethods->xSync(real, SQLITE_SYNC_NORMAL);
}

std::int64_t paced_syncs_made() { return syncs_made.load(std::memory_order_relaxed); }

}  // namespace mirel

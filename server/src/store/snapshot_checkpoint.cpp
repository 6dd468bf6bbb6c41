#include "store/snapshot_checkpoint.hpp"

#include <string>
#include <thread>

#include "store/snapshot.hpp"

namespace mirel {

namespace {

// Sets the live connection's automatic checkpoint to `pages` unless it is
// already so (one read of the pragma under the lock on most rounds).
void set_live_auto_checkpoint(AppState& state, int pages) {
  auto db = lock_database(state);
  auto now = db->query_int("PRAGMA wal_autocheckpoint");
  if (now && *now && **now == pages) return;
  (void)db->exec("PRAGMA wal_autocheckpoint=" + std::to_string(pages));
}

}  // namespace

Status checkpoint_beside_requests(AppState& state) {
  auto files = share_data_files(state);
  auto reader = open_side_reader(state);
  if (!reader || !*reader) {
    if (state.db_path) set_live_auto_checkpoint(state, kLiveAutoCheckpointPages);
    return reader ? Status() : fail(reader.error());
  }
  set_live_auto_checkpoint(state, 0);
  // Passive: copies what no reader still needs and never waits for a lock;
  // a long reader (a backup's copy) only holds it back to that reader's moment.
  auto done = (*reader)->exec("PRAGMA wal_checkpoint(PASSIVE)");
  // Until a round succeeds again the live connection checkpoints as it would.
  if (!done) set_live_auto_checkpoint(state, kLiveAutoCheckpointPages);
  return done;
}

void side_checkpoint_loop(const AppStatePtr& state) {
  for (;;) {
    std::this_thread::sleep_for(kSideCheckpointPeriod);
    (void)checkpoint_beside_requests(*state);
  }
}

}  // namespace mirel

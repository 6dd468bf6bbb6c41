#pragma once
// The write-ahead log's checkpoints, taken beside the requests rather than
// inside them. By default the connection that commits runs a checkpoint
// once the log passes 1,000 pages: it copies those pages into the database
// file and syncs both files, inside the committing request and under the
// database lock. While a backup or a workbook streams GBs to the same disk
// those syncs queue behind that data (the block layer throttles a sync's
// writes while the disk is busy, then they wait in its queue): one sale in
// a few hundred then took 0.4-1.6 s. Here a connection of
// its own checkpoints instead, off the lock (a passive checkpoint never
// stops the live connection from writing), and the live connection's own
// automatic checkpoint stays off while it does.
#include <chrono>

#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

// How often the log is checkpointed beside the requests.
inline constexpr std::chrono::milliseconds kSideCheckpointPeriod{1000};

// The live connection's automatic checkpoint (pages) when no side
// checkpoint can run: SQLite's own default.
inline constexpr int kLiveAutoCheckpointPages = 1000;

// One round: on a side reader (open_side_reader, its own share_data_files
// held), turns the live connection's automatic checkpoint off (a connection
// opened afresh, after a restore, has it on) and runs a passive checkpoint.
// When no side reader can be had (no database path, no write-ahead log) or
// it or its checkpoint fails, the live connection's automatic checkpoint is
// put back to kLiveAutoCheckpointPages, so the log never grows unchecked. Takes the
// database lock only to read the key and set the pragma. Gives the side
// connection's failure, if any.
Status checkpoint_beside_requests(AppState& state);

// checkpoint_beside_requests every kSideCheckpointPeriod, for the whole run
// of the process; never returns. A failed round is retried a period later.
[[noreturn]] void side_checkpoint_loop(const AppStatePtr& state);

}  // namespace mirel

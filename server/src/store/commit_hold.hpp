#pragma once
// A short hold on commits, process-wide. The log's restart beside the
// requests (store/snapshot_checkpoint.hpp) copies the log's last frames
// into the database file without syncing it, under the database lock, and
// syncs the file after letting the lock go. Until that sync has ended the
// log may not start over (its frames are then the only lasting copy of
// those pages), so a commit that came first would append to the log and
// the restart would be lost. A commit meanwhile therefore waits for the
// hold to end (Transaction::commit and Savepoint::release do), at most
// kCommitHoldMost: the request's own work before its commit overlaps the
// sync, and only what is left of it is waited for.
#include <chrono>

namespace mirel {

inline constexpr std::chrono::milliseconds kCommitHoldMost{1000};

void hold_commits();
void release_commits();
// Waits until no hold lives, or kCommitHoldMost has passed (the hold is an
// optimisation: a commit after it is still sound).
void wait_while_commits_held();

}  // namespace mirel

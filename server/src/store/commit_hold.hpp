#pragma once
// A short hold on commits, process-wide. The log's restart beside the
// requests (store/snapshot_checkpoint.hpp) copies the log's last frames
// into the database file without syncing it, under the database lock, and
// syncs the file after letting the lock go. Until that sync has ended the
// log may not start over (its frames are then the only lasting copy of
// those pages), so a commit that came first would append to the log and
// the restart would be lost. A commit meanwhile therefore waits for the
// hold to end (Transaction::commit and Savepoint::release do), for at most
// the time the hold allows: the request's own work before its commit
// overlaps the sync, and only what is left of it is waited for. A commit
// after that time is still sound: it appends to the log, and the restart
// waits for a later try.
#include <chrono>

namespace mirel {

// Holds commits for at most `most` each.
void hold_commits(std::chrono::milliseconds most);
void release_commits();
// Waits until no hold lives, or the hold's time has passed.
void wait_while_commits_held();

}  // namespace mirel

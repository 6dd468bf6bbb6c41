#pragma once
// A short hold on the live connection's commits, kept by the store's
// checkpointer (store/checkpointer.hpp: "The restart under the lock"). While
// it lives, every commit of the live connection waits before it writes, for
// at most the time the hold allows: the request's own work before its
// commit overlaps what the checkpointer does meanwhile, and a commit after
// that time is still sound (it appends to the log, and the restart waits
// for a later round).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "store/db.hpp"

namespace mirel {

class CommitHold {
 public:
  // Holds commits for at most `most` each, until release().
  void hold(std::chrono::milliseconds most);
  void release();
  // Waits until no hold lives, or the hold's time has passed.
  void wait();
  // Makes wait() `conn`'s commit hook: the one point every commit of the
  // connection passes (a transaction's, a savepoint's, a statement's own),
  // before anything of it is written. Off again with remove().
  void install(DbConn& conn);
  static void remove(DbConn& conn);

 private:
  static int before_commit(void* self);

  std::atomic<bool> held_{false};
  std::atomic<std::chrono::milliseconds::rep> most_{0};
  std::mutex mutex_;
  std::condition_variable ended_;
};

}  // namespace mirel

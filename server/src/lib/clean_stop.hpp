#pragma once
// A clean stop on SIGINT (Ctrl-C) or SIGTERM: the HTTP server stops taking
// requests and lets the running ones end, the long reads (a backup's copy)
// are ended, and the write-ahead log is copied into the database file and
// cut before the connection closes, so the next start finds no log to
// recover and answers at once.
#include <atomic>
#include <mutex>
#include <signal.h>
#include <thread>

#include "http/server.hpp"
#include "store/app_state.hpp"

namespace mirel {

// How long the stop waits for the long reads to let their snapshots go.
inline constexpr std::chrono::milliseconds kStopReadsWait{3000};

// Watches for the stop signals on a thread of its own. Made before any
// other thread starts (it blocks the signals in the calling thread, and
// every thread started after inherits that), so that only the watcher
// takes them. On a signal it stops the server given to watch(), asking
// again until that server's listen has returned (a stop asked before the
// server listens is lost). A second signal ends the process at once
// (status 128 + the signal). Gone, it ends its thread.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Starts the watch over `server`, which must stay alive until
  // unwatch_server() (or stopped()) has returned.
  void watch(HttpServer& server);
  // The watcher lets go of the server: once this returns it never calls
  // into it again (a stop it was asking waits for its end first). Called
  // before the server object ends, on every road out of the server's run.
  void unwatch_server();
  // The open store whose long reads (a backup, an export) the signal
  // interrupts at once, before the server waits for their requests.
  void watch_store(AppStatePtr state);
  // Called once the server's listen has returned (it unwatches the
  // server); true when a signal stopped it.
  bool stopped();

 private:
  sigset_t signals_{};
  std::atomic<bool> signalled_{false};
  std::atomic<bool> listen_over_{false};
  std::atomic<bool> done_{false};
  std::mutex store_mutex_;
  AppStatePtr store_;  // guarded by store_mutex_
  std::mutex server_mutex_;
  HttpServer* server_ = nullptr;  // guarded by server_mutex_: null once unwatched
  std::thread watcher_;
};

// True once a stop signal came (for the test hooks' holds, which end then).
bool stop_signal_came();

// The store's end at a clean stop, then the process's (status 0): every
// long read is asked to end (at most kStopReadsWait), the log is copied
// into the database file and cut to nothing under the database lock
// (wal_checkpoint(TRUNCATE) on the live connection, which waits for its
// busy timeout for readers, and is asked again while the checkpointer
// beside the requests runs a pass), and the connection closes. The
// lock is kept to the end, so nothing writes after the checkpoint.
[[noreturn]] void close_store_and_exit(const AppStatePtr& state);

}  // namespace mirel

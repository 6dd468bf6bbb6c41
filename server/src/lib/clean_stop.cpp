#include "lib/clean_stop.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "base/log_line.hpp"
#include "store/decrypted_pages.hpp"
#include "store/long_reads.hpp"

namespace mirel {

namespace {
std::atomic<bool> signal_came{false};
}  // namespace

bool stop_signal_came() { return signal_came.load(); }

void StopSignals::watch_store(AppStatePtr state) {
  std::lock_guard lock(store_mutex_);
  store_ = std::move(state);
}

StopSignals::StopSignals() {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

StopSignals::~StopSignals() {
  if (!watcher_.joinable()) return;
  listen_over_.store(true);
  done_.store(true);
  // Wakes the watcher's sigwait when no signal came.
  if (!signalled_.load()) pthread_kill(watcher_.native_handle(), SIGTERM);
  watcher_.join();
}

void StopSignals::unwatch_server() {
  std::lock_guard lock(server_mutex_);
  server_ = nullptr;
}

void StopSignals::watch(HttpServer& server) {
  {
    std::lock_guard lock(server_mutex_);
    server_ = &server;
  }
  watcher_ = std::thread([this] {
    int signal = 0;
    if (sigwait(&signals_, &signal) != 0 || listen_over_.load()) return;
    signalled_.store(true);
    signal_came.store(true);
    // A second signal ends the process at once: a request, or the stop
    // itself, that does not end.
    const timespec slice{0, 20'000'000};
    while (!done_.load()) {
      // A backup or an export running inside a request ends now: the
      // server's stop waits for its requests.
      if (AppStatePtr store = [&] {
            std::lock_guard lock(store_mutex_);
            return store_;
          }())
        store->long_reads.interrupt();
      // Under server_mutex_, so that the server's run, once it has
      // unwatched the server, may end it: no stop is half way through.
      if (std::lock_guard lock(server_mutex_); server_ != nullptr && !listen_over_.load()) server_->stop();
      if (const int again = sigtimedwait(&signals_, nullptr, &slice); again > 0) std::_Exit(128 + again);
    }
  });
}

bool StopSignals::stopped() {
  listen_over_.store(true);
  unwatch_server();
  return signalled_.load();
}

void close_store_and_exit(const AppStatePtr& state) {
  if (!state->long_reads.end(kStopReadsWait)) write_log_line(stderr, "Dừng: bản sao lưu đang chạy chưa kết thúc kịp");
  {
    auto db = lock_database(*state);
    if (db->is_open()) {
      // Busy (the first column 1) while the checkpointer beside the
      // requests runs a pass: a checkpoint that finds another running waits
      // for no busy handler, so it is asked again.
      const auto until = std::chrono::steady_clock::now() + kStopReadsWait;
      for (;;) {
        auto busy = db->query_int("PRAGMA wal_checkpoint(TRUNCATE)");
        if (!busy) write_log_line(stderr, "Dừng: không ghi được nhật ký vào dữ liệu: " + busy.error().text());
        if (!busy || busy->value_or(0) == 0 || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      db->close();
    }
    forget_decrypted_pages();
    std::fflush(nullptr);
    std::_Exit(0);
  }
}

}  // namespace mirel

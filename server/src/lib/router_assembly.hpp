#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "http/app_router.hpp"
#include "store/request_waits.hpp"

namespace mirel {

// The API router: every route group, the layers and the shared state.
// Reads MIREL_LOG once per call.
std::shared_ptr<AppRouter> build_app_router(const AppStatePtr& state);

// True when MIREL_LOG is exactly "1": the routers then log requests.
bool request_log_enabled();

// The frame's own routes: /healthCheck, /errorNetwork, /worker/v2/status.
RouteGroup frame_routes();

// The router of the error mode: every request answered with the message,
// from its head (no body is read, whoever sends it).
std::shared_ptr<AppRouter> build_error_mode_router(std::string message);

// Where the requests that come while the store opens wait: open() hands
// over the router of the open store (or of the error mode), once; wait()
// gives it, waiting in its line (WaitRoom::Duty) until it is there, at
// most until the request's deadline (store/request_waits.hpp), else null. Shared
// by the opening router and the start.
// Before that, open_early() may hand over the API router for the requests
// the store can answer once its tables stand, while the structures after
// them are still built (lib/startup.hpp, finish_store_open): those of
// served_early(). wait(true) gives that router as soon as it is there.
class OpeningGate {
 public:
  void open_early(std::shared_ptr<const AppRouter> app);
  void open(std::shared_ptr<const AppRouter> app);
  std::shared_ptr<const AppRouter> wait(bool early = false) const;
  // Whether a request to `path` would wait at the gate now: until open(),
  // and for the requests of served_early until open_early(). The front
  // door holds such a request without a worker (the opening router's hold,
  // AppRouter::holds).
  bool holds(std::string_view path) const;
  // Called after each of open_early() and open(); set before either.
  void on_change(std::function<void()> changed) { changed_ = std::move(changed); }

  // The requests open_early serves: the unlock (any method, answered as
  // after the open), which reads the PIN and the shop alone and writes
  // nothing, so that a shop's owner unlocks while a first open after an
  // upgrade builds its kept tables. Every other request reads or writes
  // the data and waits for open().
  static bool served_early(const Request& req) { return served_early(req.path); }
  static bool served_early(std::string_view path);

 private:
  mutable std::mutex mutex_;
  mutable WaitLine line_;
  std::shared_ptr<const AppRouter> early_, app_;  // guarded by mutex_
  std::atomic<bool> open_{false};                  // app_ is set: nothing waits any more
  std::function<void()> changed_;                  // set before any open
};

// The router served while the store opens (a first open after an upgrade
// may build kept tables for seconds): /healthCheck answers at once as the
// API router answers it (the request log when on, the cross-origin layer,
// the app key, then {"status": "ok"}); a preflight and a request without
// the app key are answered at once, as after the open; every other request
// waits (held at the front door, else at the gate) and is then handled
// whole by the router it was given, as if it had come after the open. A
// request the gate
// gives up on (no seat, or the open outlasted the bound) is answered busy
// behind the same layers (store_busy_error: the app key is still checked
// first, and the connection closes). Reads MIREL_LOG once.
std::shared_ptr<AppRouter> build_opening_router(std::shared_ptr<const OpeningGate> gate);

}  // namespace mirel

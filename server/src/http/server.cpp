#include "http/server.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "base/phase_clock.hpp"
#include "http/front_door.hpp"
#include "http/head_plan.hpp"
#include "http/replies.hpp"
#include "store/request_waits.hpp"

namespace mirel {

namespace {

using Clock = std::chrono::steady_clock;

// The workers that serve whole requests (the front door reads heads and
// bodies without them). They mostly wait on the database lock; each room of
// requests that may wait at once (store/request_waits.hpp) leaves workers
// for those that wait for nothing.
constexpr int kWorkerThreads = 96;
// Behind a duty and for the lock at once, and for a side reader alone:
constexpr std::size_t kFreeWorkers = 8;
static_assert(kMostDutyWaits + kMostLockWaits + kFreeWorkers <= static_cast<std::size_t>(kWorkerThreads));
static_assert(kMostReaderWaits + kFreeWorkers <= static_cast<std::size_t>(kWorkerThreads));
// The queue of connections the kernel keeps until the server accepts them:
// deep enough for a burst of clients (a page's requests, those reconnecting
// after a busy answer closed theirs), whose dropped SYNs would each wait for
// their retry (docs/frame/http.md, "Limits").
constexpr int kListenBacklog = 1024;

// The phase clock's record of the request this worker serves: begun when
// the worker took it, its answer given when the router returned.
thread_local Clock::time_point phase_begun{}, phase_answered{};

Response guarded(const AppRouter& app, Request& req) {
  try {
    return app.handle(req);
  } catch (const FatalError& e) {
    std::string line = "Lỗi nghiêm trọng: " + e.message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return empty_response(500);
  } catch (const std::exception& e) {
    std::string line = std::string("Lỗi nghiêm trọng: ") + e.what() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return empty_response(500);
  }
}

// A whole request, served by `app` (none yet: 503, and the connection
// closes). The front door read its body whole before (or left it, and
// closes the connection itself), so a body the handler did not read
// leaves the connection as it was.
Served serve(const AppRouter* app, Request& req) {
  if (!app) return Served{empty_response(503), true};
  const bool clocked = phase_clock_on();
  if (clocked) {
    start_phase_record();
    phase_begun = Clock::now();
  }
  Served served{guarded(*app, req), false};
  if (clocked) {
    phase_answered = Clock::now();
    set_phase_route(req.path);
  }
  return served;
}

// After the answer of the request this worker served went out.
void finish_phase() {
  const auto done = Clock::now();
  add_phase_time(RequestPhase::Write, (done - phase_answered).count());
  finish_phase_record((done - phase_begun).count());
}

}  // namespace

struct HttpServer::Impl {
  std::shared_ptr<const AppRouter> app;  // atomic_load / atomic_store only
  bool read_unrouted = false;            // set before listen()
  FrontDoor door;
  explicit Impl(FrontDoorCalls calls) : door(std::move(calls), kWorkerThreads) {}
};

HttpServer::HttpServer() {
  FrontDoorCalls calls;
  calls.plan = [this](const HeadFacts& head) {
    return plan_head(head, std::atomic_load(&impl_->app).get(), impl_->read_unrouted);
  };
  calls.serve = [this](Request& req) { return serve(std::atomic_load(&impl_->app).get(), req); };
  // With the phase clock on, a worker waits for its answer to go out and
  // records the write.
  if (phase_clock_on()) calls.written = finish_phase;
  impl_ = std::make_unique<Impl>(std::move(calls));
}

HttpServer::~HttpServer() = default;

std::expected<void, std::string> HttpServer::bind(const std::string& host, int port) {
  return impl_->door.bind(host, port, kListenBacklog);
}

int HttpServer::port() const { return impl_->door.port(); }

void HttpServer::set_app(std::shared_ptr<const AppRouter> app) {
  std::atomic_store(&impl_->app, std::move(app));
  impl_->door.wake_held();
}

void HttpServer::wake_held() { impl_->door.wake_held(); }

void HttpServer::set_spool_dir(std::filesystem::path dir, std::function<std::uint64_t()> keep) {
  impl_->door.set_spool_room(SpoolRoom(std::move(dir), std::move(keep)));
}

void HttpServer::set_read_unrouted_bodies(bool read) { impl_->read_unrouted = read; }

std::expected<void, std::string> HttpServer::listen() {
  impl_->door.run();
  return {};
}

void HttpServer::stop() { impl_->door.stop(); }

}  // namespace mirel

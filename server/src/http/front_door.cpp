#include "http/front_door.hpp"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "http/door_connection.hpp"

namespace mirel {

using door::Connection;

// The door itself: its loop, its acceptor and its cap, beside what its
// connections share (door::Shared). The acceptor, its retry, the accept's
// state and the connections waiting for a place are the accepting strand's
// (asserted on each of its steps, as a connection asserts its phases): the
// loop runs on several threads, and stop() closes them from the loop.
struct FrontDoor::Impl {
  Impl(FrontDoorCalls c, int workers) : worker_count(workers), shared(std::move(c), io) {}
  const int worker_count;
  net::io_context io;
  door::Strand accepting{io.get_executor()};
  tcp::acceptor acceptor{accepting};
  net::steady_timer accept_retry{accepting};
  // One accept at a time: none, one outstanding, or its retry armed after
  // a failed one (which stands for it: let_in starts none meanwhile).
  enum class Accept { None, Outstanding, Retrying };
  Accept accept_state = Accept::None;
  // Accepted past the door's places, oldest first: each has a connection
  // give way for it and is let in once one has gone. While kMostWaiting
  // wait, no other is accepted.
  std::deque<tcp::socket> waiting;
  int port = 0;  // the bound port: set by bind() before run()
  door::Shared shared;

  void on_accepting() const { assert(accepting.running_in_this_thread()); }
  void accept();
  void on_accept(beast::error_code ec, tcp::socket socket);
  void on_retry(beast::error_code ec);
  void let_in();
  void close_waiting();
  void close_acceptor();
  void wake_held();
};

namespace {

constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
// Open files the front door leaves to the store whatever the connections:
// the database, its log and index, each side reader's, the checkpointer's,
// a backup's copy and its output, the lock file, the logs and the loop's
// own. Each connection may hold two (its socket, and a body's spool file).
constexpr std::size_t kFilesKeptForStore = 64;
constexpr std::size_t kFilesPerConnection = 2;

}  // namespace

void FrontDoor::Impl::accept() {
  on_accepting();
  assert(accept_state != Accept::Outstanding);
  accept_state = Accept::Outstanding;
  acceptor.async_accept(net::make_strand(io), beast::bind_front_handler(&Impl::on_accept, this));
}

void FrontDoor::Impl::on_retry(beast::error_code ec) {
  on_accepting();
  if (!ec && !shared.stopping) return accept();
  accept_state = Accept::None;
}

void FrontDoor::Impl::on_accept(beast::error_code ec, tcp::socket socket) {
  on_accepting();
  accept_state = Accept::None;
  if (shared.stopping || ec == net::error::operation_aborted) return;
  if (ec) {  // out of open files, most likely: try again shortly, never spin
    accept_state = Accept::Retrying;
    accept_retry.expires_after(kAcceptRetry);
    return accept_retry.async_wait(beast::bind_front_handler(&Impl::on_retry, this));
  }
  ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
  socket.set_option(tcp::no_delay(true), ec);
  waiting.push_back(std::move(socket));
  let_in();
}

// The waiting connections start, oldest first, while the door has places
// (door::Shared::places); for each of the rest one connection gives way
// (next_to_give_way), and it waits until a connection has gone (the door's
// `room` calls here again); one for which none is left to give way is
// closed. Then the next is accepted, unless one is outstanding or retried,
// or kMostWaiting wait. Once the door stops, the waiting are closed and
// none starts: the loop may end before a new connection's first step.
void FrontDoor::Impl::let_in() {
  on_accepting();
  std::vector<std::shared_ptr<Connection>> started;
  std::vector<std::pair<std::shared_ptr<Connection>, std::uint64_t>> asked;
  {
    // stop() sets `stopping`, then takes the open ones under this mutex to
    // close them: a connection started here is among them, or none starts.
    std::lock_guard lock(shared.mutex);
    if (shared.stopping) close_waiting();
    while (!waiting.empty() && shared.open.size() < shared.places()) {
      const std::uint64_t ticket = shared.next_ticket++;
      auto connection = std::make_shared<Connection>(shared, std::move(waiting.front()), ticket);
      waiting.pop_front();
      shared.open.emplace(connection.get(), connection);
      shared.unkeyed.emplace(ticket, connection);
      started.push_back(std::move(connection));
    }
    while (shared.leaving.size() < waiting.size()) {
      auto giving_way = shared.next_to_give_way();
      if (giving_way.first) {
        asked.push_back(std::move(giving_way));
        continue;
      }
      beast::error_code ec;
      waiting.back().close(ec);
      waiting.pop_back();
    }
    shared.waiting = waiting.size();
  }
  for (auto& connection : started) connection->start();
  for (auto& [connection, head] : asked) connection->give_way(head);
  if (accept_state == Accept::None && !shared.stopping && waiting.size() < door::kMostWaiting) accept();
}

void FrontDoor::Impl::close_waiting() {
  on_accepting();
  beast::error_code ec;
  for (auto& socket : waiting) socket.close(ec);
  waiting.clear();
}

void FrontDoor::Impl::close_acceptor() {
  on_accepting();
  beast::error_code ec;
  acceptor.close(ec);
  accept_retry.cancel();
  close_waiting();
}

FrontDoor::FrontDoor(FrontDoorCalls calls, int worker_threads)
    : impl_(std::make_unique<Impl>(std::move(calls), worker_threads)) {}

FrontDoor::~FrontDoor() = default;

std::expected<void, std::string> FrontDoor::bind(const std::string& host, int port, int backlog) {
  beast::error_code ec;
  const auto address = net::ip::make_address(host, ec);
  if (ec) return std::unexpected(std::string(std::strerror(EADDRNOTAVAIL)));
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  auto& a = impl_->acceptor;
  // Address reuse only: a second process must not share the port.
  if (!a.open(endpoint.protocol(), ec) && !a.set_option(tcp::acceptor::reuse_address(true), ec) &&
      !a.bind(endpoint, ec) && !a.listen(backlog, ec)) {
    ::fcntl(a.native_handle(), F_SETFD, FD_CLOEXEC);
    // Kept from here: the acceptor is the loop's once it runs (stop() closes it there).
    impl_->port = a.local_endpoint(ec).port();
    return {};
  }
  const int error = ec.value();
  a.close(ec);
  return std::unexpected(std::string(std::strerror(error)));
}

int FrontDoor::port() const { return impl_->port; }

void FrontDoor::set_spool_room(SpoolRoom room) { impl_->shared.spool = std::move(room); }

void FrontDoor::Impl::wake_held() {
  std::vector<std::weak_ptr<Connection>> woken;
  {
    std::lock_guard lock(shared.mutex);
    woken.swap(shared.held);
    shared.held_pruned = 0;
  }
  for (auto& weak : woken)
    if (auto c = weak.lock()) c->wake();
}

void FrontDoor::wake_held() { impl_->wake_held(); }

namespace {
// Every open connection is a file: the soft limit goes up to the hard one,
// and the connections open at once stay within it, leaving the store's.
std::size_t raise_open_files_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return kMostConnections;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) (void)::getrlimit(RLIMIT_NOFILE, &limit);
  }
  const std::uint64_t files = limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : limit.rlim_cur;
  const std::uint64_t room = files > kFilesKeptForStore ? (files - kFilesKeptForStore) / kFilesPerConnection : 1;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(room, 1, kMostConnections));
}
}  // namespace

void FrontDoor::run() {
  auto& impl = *impl_;
  impl.shared.most_connections = raise_open_files_limit();
  impl.shared.workers = std::make_unique<WorkerPool>(impl.worker_count);
  impl.shared.room = [&impl] { net::post(impl.accepting, [&impl] { impl.let_in(); }); };
  net::post(impl.accepting, [&impl] {
    if (!impl.shared.stopping) impl.accept();
  });
  {
    auto guard = net::make_work_guard(impl.io);
    std::vector<std::thread> loops;
    for (int i = 1; i < kLoopThreads; ++i) loops.emplace_back([&impl] { impl.io.run(); });
    impl.io.run();
    for (auto& t : loops) t.join();
  }
  impl.shared.workers->join();
}

void FrontDoor::stop() {
  auto& impl = *impl_;
  if (impl.shared.stopping.exchange(true)) return;
  net::post(impl.accepting, [&impl] { impl.close_acceptor(); });
  net::post(impl.io, [&impl] {
    std::vector<std::shared_ptr<Connection>> live;
    {
      std::lock_guard lock(impl.shared.mutex);
      for (auto& [_, weak] : impl.shared.open)
        if (auto c = weak.lock()) live.push_back(std::move(c));
      if (impl.shared.open.empty()) impl.io.stop();
    }
    for (auto& c : live) c->stop();
  });
}

}  // namespace mirel

#include "http/front_door.hpp"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "http/door_connection.hpp"

namespace mirel {

using door::Connection;

// The door itself: its loop, its acceptor and its cap, beside what its
// connections share (door::Door).
struct FrontDoor::Impl {
  Impl(FrontDoorCalls c, int workers) : worker_count(workers), door(std::move(c), io) {}
  const int worker_count;
  net::io_context io;
  tcp::acceptor acceptor{io};
  net::steady_timer accept_retry{io};
  std::size_t most_connections = kMostConnections;  // set by run() from the open-files limit
  door::Door door;

  void accept();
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
  acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (door.stopping || ec == net::error::operation_aborted) return;
    if (ec) {  // out of open files, most likely: try again shortly, never spin
      accept_retry.expires_after(kAcceptRetry);
      accept_retry.async_wait([this](beast::error_code e) {
        if (!e) accept();
      });
      return;
    }
    ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
    socket.set_option(tcp::no_delay(true), ec);
    std::shared_ptr<Connection> connection, giving_way;
    std::uint64_t giving_way_head = 0;
    {
      std::lock_guard lock(door.mutex);
      // Past the cap one connection gives way (next_to_give_way); with none,
      // the new one is closed.
      if (door.open.size() >= most_connections) std::tie(giving_way, giving_way_head) = door.next_to_give_way();
      if (door.open.size() < most_connections || giving_way) {
        const std::uint64_t place = door.next_place++;
        connection = std::make_shared<Connection>(door, std::move(socket), place);
        door.open.emplace(connection.get(), connection);
        door.unkeyed.emplace(place, connection);
      }
    }
    if (giving_way) giving_way->give_way(giving_way_head);
    if (connection) connection->start();
    else socket.close(ec);
    accept();
  });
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
    return {};
  }
  const int error = ec.value();
  a.close(ec);
  return std::unexpected(std::string(std::strerror(error)));
}

int FrontDoor::port() const {
  beast::error_code ec;
  const auto endpoint = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void FrontDoor::set_spool_room(SpoolRoom room) { impl_->door.spool = std::move(room); }

void FrontDoor::Impl::wake_held() {
  std::vector<std::weak_ptr<Connection>> woken;
  {
    std::lock_guard lock(door.mutex);
    woken.swap(door.held);
    door.held_pruned = 0;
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
  impl.most_connections = raise_open_files_limit();
  impl.door.workers = std::make_unique<WorkerPool>(impl.worker_count);
  net::post(impl.io, [&impl] {
    if (!impl.door.stopping) impl.accept();
  });
  {
    auto guard = net::make_work_guard(impl.io);
    std::vector<std::thread> loops;
    for (int i = 1; i < kLoopThreads; ++i) loops.emplace_back([&impl] { impl.io.run(); });
    impl.io.run();
    for (auto& t : loops) t.join();
  }
  impl.door.workers->join();
}

void FrontDoor::stop() {
  auto& impl = *impl_;
  if (impl.door.stopping.exchange(true)) return;
  net::post(impl.io, [&impl] {
    beast::error_code ec;
    impl.acceptor.close(ec);
    impl.accept_retry.cancel();
    std::vector<std::shared_ptr<Connection>> live;
    {
      std::lock_guard lock(impl.door.mutex);
      for (auto& [_, weak] : impl.door.open)
        if (auto c = weak.lock()) live.push_back(std::move(c));
      if (impl.door.open.empty()) impl.io.stop();
    }
    for (auto& c : live) c->stop();
  });
}

}  // namespace mirel

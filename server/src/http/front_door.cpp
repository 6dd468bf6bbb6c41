#include "http/front_door.hpp"

#include <fcntl.h>
#include <sys/resource.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <cstring>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/worker_pool.hpp"

namespace mirel {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using DoorClock = std::chrono::steady_clock;

namespace {

// A read while waiting for a request or its head takes at most this much at
// once (an idle or trickling connection's buffer stays this small); a body's
// read, this much.
constexpr std::size_t kHeadReadChunk = 2 * 1024;
constexpr std::size_t kBodyReadChunk = 16 * 1024;
// An answer goes out in steps of this much, each within kIoTimeout; a worker
// whose answer fills one waits for it to be sent.
constexpr std::size_t kAnswerStep = 1024 * 1024;
// Before a connection closes with bytes left unread, our side is shut for
// writing and, for at most this long and this much, whatever the client
// still sends is dropped unseen, so the answer reaches it rather than a reset.
constexpr auto kLingerTime = std::chrono::milliseconds(500);
constexpr std::size_t kLingerBytes = 256 * 1024;
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

class Connection;

}  // namespace

struct FrontDoor::Impl {
  Impl(FrontDoorCalls c, int workers) : calls(std::move(c)), pool(workers) {}
  FrontDoorCalls calls;
  net::io_context io;
  tcp::acceptor acceptor{io};
  net::steady_timer accept_retry{io};
  WorkerPool pool;
  SpoolRoom spool;  // set before run()
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::unordered_map<Connection*, std::weak_ptr<Connection>> open;  // guarded by mutex

  void accept();
  void forget(Connection* c) {
    std::lock_guard lock(mutex);
    open.erase(c);
    if (stopping && open.empty()) io.stop();
  }
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(FrontDoor::Impl& door, tcp::socket socket) : door_(door), stream_(std::move(socket)) {}
  ~Connection() { door_.forget(this); }
  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->next_request(); });
  }
  // The front door stops: a connection not being served closes now.
  void stop() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->busy_) self->close();
    });
  }
  // Sends `bytes` in steps of kAnswerStep; `done(true)` once all went out.
  void send(std::shared_ptr<std::string> bytes, std::size_t from, std::function<void(bool)> done);
  // The same for bytes that `keep` holds, or, with none, that the caller
  // keeps until `done` was called.
  void send_bytes(std::string_view bytes, std::shared_ptr<const void> keep, std::function<void(bool)> done);

 private:
  using Step = void (Connection::*)();
  void read_some(DoorClock::time_point deadline, std::size_t chunk, Step next);
  void next_request();
  void start_head();
  void on_head_bytes();
  void start_body();
  void on_body_bytes();
  void dispatch();
  void finish(ServedOutcome outcome, std::shared_ptr<std::string> rest, bool sent);
  void linger();
  void drain();
  void close();

  FrontDoor::Impl& door_;
  beast::tcp_stream stream_;
  std::string received_;  // read, not yet used
  GatheredRequest request_;
  HeadPlan plan_;
  ChunkedFrame chunked_;
  std::uint64_t body_left_ = 0;
  std::size_t window_bytes_ = 0;
  DoorClock::time_point head_deadline_, window_end_;
  std::size_t served_ = 0;
  std::size_t lingered_ = 0;
  DoorClock::time_point linger_end_;
  bool busy_ = false;  // a worker (or the loop) serves its request
  bool closed_ = false;
};

// A worker's sink: the answer gathers here, and once it fills a step it is
// sent while the worker waits (bounded by the send's own kIoTimeout). A
// write of a step or more (the body of an answer of megabytes) goes out
// from the writer's own bytes, which live until write returns, after what
// gathered before it: gathered too, the body was copied once more, into
// fresh pages as large as itself.
class WorkerSink final : public AnswerSink {
 public:
  WorkerSink(std::shared_ptr<Connection> c, bool may_wait) : connection_(std::move(c)), may_wait_(may_wait) {}
  bool write(std::string_view bytes) override {
    if (failed_) return false;
    if (may_wait_ && bytes.size() >= kAnswerStep) {
      if (!pending_->empty()) {
        const std::string_view gathered(*pending_);
        if (!send_and_wait(gathered, std::exchange(pending_, std::make_shared<std::string>()))) return false;
      }
      return send_and_wait(bytes, nullptr);
    }
    pending_->append(bytes);
    if (!may_wait_ || pending_->size() < kAnswerStep) return true;
    const std::string_view gathered(*pending_);
    return send_and_wait(gathered, std::exchange(pending_, std::make_shared<std::string>()));
  }
  std::shared_ptr<std::string> take() { return std::exchange(pending_, std::make_shared<std::string>()); }
  bool failed() const { return failed_; }

 private:
  // Sends `bytes` (held by `keep`, or by the caller meanwhile) and waits
  // until they went out; false, and failed from then on, when they did not.
  bool send_and_wait(std::string_view bytes, std::shared_ptr<const void> keep) {
    std::promise<bool> sent;
    auto future = sent.get_future();
    connection_->send_bytes(bytes, std::move(keep), [&sent](bool ok) { sent.set_value(ok); });
    failed_ = !future.get();
    return !failed_;
  }

  std::shared_ptr<Connection> connection_;
  bool may_wait_;
  std::shared_ptr<std::string> pending_ = std::make_shared<std::string>();
  bool failed_ = false;
};

void Connection::read_some(DoorClock::time_point deadline, std::size_t chunk, Step next) {
  stream_.expires_at(deadline);
  const std::size_t old = received_.size();
  received_.resize(old + chunk);
  stream_.async_read_some(net::buffer(received_.data() + old, chunk),
                          [self = shared_from_this(), old, next](beast::error_code ec, std::size_t n) {
                            self->received_.resize(old + n);
                            if (ec || self->door_.stopping) return self->close();
                            (self.get()->*next)();
                          });
}

void Connection::next_request() {
  if (closed_ || door_.stopping || served_ >= kRequestsPerConnection) return close();
  request_ = GatheredRequest{};
  plan_ = HeadPlan{};
  if (!received_.empty()) {  // a pipelined request is here already
    head_deadline_ = DoorClock::now() + kHeadTimeout;
    return on_head_bytes();
  }
  std::string().swap(received_);  // an idle connection keeps no buffer
  read_some(DoorClock::now() + kIdleTimeout, kHeadReadChunk, &Connection::start_head);
}

void Connection::start_head() {
  head_deadline_ = DoorClock::now() + kHeadTimeout;
  on_head_bytes();
}

void Connection::on_head_bytes() {
  const auto length = head_length(received_);
  if (!length && received_.size() < kHeadLimit) return read_some(head_deadline_, kHeadReadChunk, &Connection::on_head_bytes);
  // A head past kHeadLimit goes to the parser as it is, which refuses it.
  const std::size_t n = length ? *length : received_.size();
  request_.head = received_.substr(0, n);
  received_.erase(0, n);
  if (length) plan_ = door_.calls.plan(request_.head);
  else request_.body_whole = false;
  if (plan_.body == HeadPlan::Body::None) return dispatch();
  if (!plan_.expect_continue) return start_body();
  request_.continue_sent = true;
  send(std::make_shared<std::string>(kContinue), 0, [self = shared_from_this()](bool ok) {
    if (!ok) return self->close();
    self->start_body();
  });
}

void Connection::start_body() {
  body_left_ = plan_.length;
  chunked_ = ChunkedFrame{};
  window_bytes_ = 0;
  window_end_ = DoorClock::now() + kBodyWindow;
  on_body_bytes();
}

void Connection::on_body_bytes() {
  const bool by_length = plan_.body == HeadPlan::Body::Length;
  std::size_t used = 0;
  if (by_length) {
    used = static_cast<std::size_t>(std::min<std::uint64_t>(body_left_, received_.size()));
    body_left_ -= used;
  } else {
    used = chunked_.take(received_);
  }
  if (used > 0 && !request_.body.append(std::string_view(received_).substr(0, used), door_.spool)) return close();
  received_.erase(0, used);
  // The least rate: every kBodyLeastBytes within a window of kBodyWindow.
  window_bytes_ += used;
  if (window_bytes_ >= kBodyLeastBytes) {
    window_bytes_ = 0;
    window_end_ = DoorClock::now() + kBodyWindow;
  }
  const bool over = !by_length && chunked_.decoded() > plan_.limit;
  if (over || chunked_.broken()) request_.body_whole = false;
  if ((by_length && body_left_ == 0) || chunked_.done() || over || chunked_.broken()) return dispatch();
  read_some(window_end_, kBodyReadChunk, &Connection::on_body_bytes);
}

void Connection::dispatch() {
  busy_ = true;
  ++served_;
  request_.last = served_ >= kRequestsPerConnection;
  request_.socket = stream_.socket().native_handle();
  stream_.expires_never();
  auto self = shared_from_this();
  if (plan_.on_loop) {
    WorkerSink sink(self, false);
    const ServedOutcome outcome = door_.calls.serve(request_, sink);
    return finish(outcome, sink.take(), true);
  }
  door_.pool.post([self] {
    WorkerSink sink(self, true);
    const ServedOutcome outcome = self->door_.calls.serve(self->request_, sink);
    auto rest = sink.take();
    const bool sent = !sink.failed();
    net::post(self->stream_.get_executor(), [self, outcome, rest, sent] { self->finish(outcome, rest, sent); });
  });
}

void Connection::finish(ServedOutcome outcome, std::shared_ptr<std::string> rest, bool sent) {
  request_.body = BodyBytes();  // a spool file goes as soon as it was read
  if (!sent) return close();
  send(rest, 0, [self = shared_from_this(), outcome](bool ok) {
    self->busy_ = false;
    if (!ok) return self->close();
    const bool again = outcome.keep_alive && self->request_.body_whole && !self->request_.last;
    if (again) return self->next_request();
    if (outcome.left_behind || !self->request_.body_whole) return self->linger();
    self->close();
  });
}

void Connection::send(std::shared_ptr<std::string> bytes, std::size_t from, std::function<void(bool)> done) {
  const std::string_view view = std::string_view(*bytes).substr(std::min(from, bytes->size()));
  send_bytes(view, std::move(bytes), std::move(done));
}

void Connection::send_bytes(std::string_view bytes, std::shared_ptr<const void> keep,
                            std::function<void(bool)> done) {
  net::dispatch(stream_.get_executor(),
                [self = shared_from_this(), bytes, keep = std::move(keep), done = std::move(done)]() mutable {
                  if (self->closed_) return done(false);
                  if (bytes.empty()) return done(true);
                  const std::size_t n = std::min(kAnswerStep, bytes.size());
                  self->stream_.expires_after(kIoTimeout);
                  net::async_write(self->stream_, net::buffer(bytes.data(), n),
                                   [self, bytes, n, keep = std::move(keep),
                                    done = std::move(done)](beast::error_code ec, std::size_t) mutable {
                                     if (ec) {
                                       self->close();
                                       return done(false);
                                     }
                                     self->send_bytes(bytes.substr(n), std::move(keep), std::move(done));
                                   });
                });
}

void Connection::linger() {
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return close();
  std::string().swap(received_);
  lingered_ = 0;
  linger_end_ = DoorClock::now() + kLingerTime;
  drain();
}

void Connection::drain() {
  if (lingered_ >= kLingerBytes) return close();
  received_.clear();
  lingered_ += kBodyReadChunk;
  read_some(linger_end_, kBodyReadChunk, &Connection::drain);
}

void Connection::close() {
  if (closed_) return;
  closed_ = true;
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
  stream_.close();
}

}  // namespace

void FrontDoor::Impl::accept() {
  acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (stopping || ec == net::error::operation_aborted) return;
    if (ec) {  // out of open files, most likely: try again shortly, never spin
      accept_retry.expires_after(kAcceptRetry);
      accept_retry.async_wait([this](beast::error_code e) {
        if (!e) accept();
      });
      return;
    }
    ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
    socket.set_option(tcp::no_delay(true), ec);
    std::shared_ptr<Connection> connection;
    {
      std::lock_guard lock(mutex);
      if (open.size() < kMostConnections) {
        connection = std::make_shared<Connection>(*this, std::move(socket));
        open.emplace(connection.get(), connection);
      }
    }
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

void FrontDoor::set_spool_room(SpoolRoom room) { impl_->spool = std::move(room); }

namespace {
// Every open connection is a file: the soft limit goes up to the hard one.
void raise_open_files_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}
}  // namespace

void FrontDoor::run() {
  raise_open_files_limit();
  auto& impl = *impl_;
  impl.pool.start();
  net::post(impl.io, [&impl] {
    if (!impl.stopping) impl.accept();
  });
  {
    auto guard = net::make_work_guard(impl.io);
    std::vector<std::thread> loops;
    for (int i = 1; i < kLoopThreads; ++i) loops.emplace_back([&impl] { impl.io.run(); });
    impl.io.run();
    for (auto& t : loops) t.join();
  }
  impl.pool.stop();
}

void FrontDoor::stop() {
  auto& impl = *impl_;
  if (impl.stopping.exchange(true)) return;
  net::post(impl.io, [&impl] {
    beast::error_code ec;
    impl.acceptor.close(ec);
    impl.accept_retry.cancel();
    std::vector<std::shared_ptr<Connection>> live;
    {
      std::lock_guard lock(impl.mutex);
      for (auto& [_, weak] : impl.open)
        if (auto c = weak.lock()) live.push_back(std::move(c));
      if (impl.open.empty()) impl.io.stop();
    }
    for (auto& c : live) c->stop();
  });
}

}  // namespace mirel

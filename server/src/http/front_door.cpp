#include "http/front_door.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/spool_body.hpp"
#include "http/wire_answer.hpp"
#include "http/worker_pool.hpp"
#include "store/request_waits.hpp"

namespace mirel {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = net::ip::tcp;
using DoorClock = std::chrono::steady_clock;

namespace {

// The first read of a request, while it has not begun, takes at most this
// much (an idle connection keeps no buffer); a connection's read buffer
// holds at most a whole head and a read past it.
constexpr std::size_t kFirstRead = 2 * 1024;
constexpr std::size_t kReadBuffer = kHeadLimit + 16 * 1024;
// An answer's writes each get kIoTimeout for this much.
constexpr std::size_t kAnswerStep = 1024 * 1024;
// A request whose body or answer reaches this many bytes is large: once its
// answer is written, a worker gives the memory it freed back to the system
// (see tune_allocator, lib/server.cpp).
constexpr std::uint64_t kLargeTransferBytes = 1024 * 1024;
// Before a connection closes with bytes left unread, our side is shut for
// writing and, for at most this long and this much, whatever the client
// still sends is dropped unseen, so the answer reaches it rather than a reset.
constexpr auto kLingerTime = std::chrono::milliseconds(500);
constexpr std::size_t kLingerBytes = 256 * 1024;
constexpr std::size_t kLingerRead = 16 * 1024;
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// Read in blocks of this much by the handler.
constexpr std::size_t kPumpBlock = 64 * 1024;
// Open files the front door leaves to the store whatever the connections:
// the database, its log and index, each side reader's, the checkpointer's,
// a backup's copy and its output, the lock file, the logs and the loop's
// own. Each connection may hold two (its socket, and a body's spool file).
constexpr std::size_t kFilesKeptForStore = 64;
constexpr std::size_t kFilesPerConnection = 2;

class Connection;

bool is_parse_error(const beast::error_code& ec) {
  return &ec.category() == &bhttp::make_error_code(bhttp::error::end_of_stream).category();
}

// The methods served; any other is refused 400.
bool known_method(std::string_view m) {
  return m == "GET" || m == "POST" || m == "PUT" || m == "DELETE" || m == "OPTIONS" || m == "PATCH" || m == "HEAD";
}

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

// RFC 9112's framing beyond what the parser refuses itself: one
// Content-Length of digits only (no sign, no list, no second one), and a
// Transfer-Encoding only when it ends in chunked.
bool framing_sound(const bhttp::request_parser<SpoolBody>& parser) {
  const auto& fields = parser.get();
  const auto lengths = fields.count(bhttp::field::content_length);
  if (lengths > 1) return false;
  if (lengths == 1) {
    const auto value = fields[bhttp::field::content_length];
    if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) return false;
  }
  return fields.count(bhttp::field::transfer_encoding) == 0 || parser.chunked();
}

}  // namespace

struct FrontDoor::Impl {
  Impl(FrontDoorCalls c, int workers) : calls(std::move(c)), worker_count(workers) {}
  FrontDoorCalls calls;
  const int worker_count;
  net::io_context io;
  tcp::acceptor acceptor{io};
  net::steady_timer accept_retry{io};
  std::unique_ptr<WorkerPool> workers;  // made by run(), joined before it returns
  SpoolRoom spool;                            // set before run()
  std::size_t most_connections = kMostConnections;  // set by run() from the open-files limit
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::unordered_map<Connection*, std::weak_ptr<Connection>> open;  // guarded by mutex
  // The connections waiting for a whole head, oldest first (past the cap
  // they give way to new ones), and those whose request is held at the door
  // until the router changes; both guarded by mutex.
  std::map<std::uint64_t, std::weak_ptr<Connection>> heads;
  std::uint64_t next_head = 1;
  std::vector<std::weak_ptr<Connection>> held;

  void accept();
  void wake_held();
  void forget(Connection* c, std::uint64_t head) {
    std::lock_guard lock(mutex);
    open.erase(c);
    heads.erase(head);
    if (stopping && open.empty()) io.stop();
  }
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(FrontDoor::Impl& door, tcp::socket socket)
      : door_(door), stream_(std::move(socket)), buffer_(kReadBuffer), hold_timer_(stream_.get_executor()) {}
  ~Connection() { door_.forget(this, head_); }
  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->next_request(); });
  }
  // The front door stops: a connection not being served closes now.
  void stop() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->busy_) self->close();
    });
  }
  // Past the cap: closes the connection when it still waits for the head it
  // waited for as `head` (it was the oldest).
  void give_way(std::uint64_t head) {
    net::dispatch(stream_.get_executor(), [self = shared_from_this(), head] {
      if (self->head_ == head) self->close();
    });
  }
  // The router changed: a held request looks again.
  void wake() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->held_ || self->closed_) return;
      self->held_ = false;
      self->decide();
    });
  }

 private:
  void next_request();
  void read_head();
  void on_head(const beast::error_code& ec);
  void wait_for_head();
  void head_came();
  HeadFacts facts() const;
  void decide();
  void hold();
  void start_body();
  void read_body();
  void on_body(const beast::error_code& ec, std::size_t n);
  Request make_request();
  void dispatch();
  void answer(Served served);
  void answer_on_worker(Served served);
  // The answer for the wire: wire_, keep_ and the transfer's size.
  void shape(Served served);
  using TextSerializer = bhttp::serializer<false, bhttp::string_body, bhttp::fields>;
  enum class SendNow { Done, Blocked, Failed };
  // Writes what the socket takes without waiting.
  SendNow send_now(TextSerializer& serializer);
  void refuse(int status);
  template <class Message>
  void write(Message& message);
  template <class Serializer>
  void write_step(Serializer& serializer);
  void written(bool ok);
  void linger();
  void drain();
  void close();

  FrontDoor::Impl& door_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<SpoolBody>> parser_;
  HeadPlan plan_;
  bool body_read_ = false;     // the body was read whole
  bool body_left_ = false;     // bytes of the body stay on the connection
  bool body_refused_ = false;  // the body passed its limit or the spool's room
  bool keep_ = false;          // the next request may follow the answer
  std::size_t served_ = 0;
  std::size_t window_bytes_ = 0;
  DoorClock::time_point head_deadline_, window_end_;
  // The answer being written, its serializer and its pace.
  WireAnswer wire_;
  std::shared_ptr<void> serializer_;
  std::uint64_t transfer_bytes_ = 0;  // the body's or the answer's, the larger
  std::size_t step_written_ = 0;
  std::function<void()> on_written_;  // a worker waiting for the answer to go out
  std::size_t lingered_ = 0;
  DoorClock::time_point linger_end_;
  std::uint64_t head_ = 0;  // its place in door_.heads while it waits for a head (0: none)
  // A request held at the door (HeadPlan::hold) until the router changes or
  // its deadline passes, from the moment its head was whole.
  net::steady_timer hold_timer_;
  DoorClock::time_point head_at_;
  bool held_ = false, was_held_ = false, hold_over_ = false, hold_armed_ = false;
  bool busy_ = false;  // a worker (or the loop) serves its request, or its answer is written
  bool closed_ = false;
};

void Connection::next_request() {
  if (closed_ || door_.stopping || served_ >= kRequestsPerConnection) return close();
  parser_.emplace();
  parser_->header_limit(kHeadLimit);
  // The head's verdict sets the body's limit. Not none: the parser takes an
  // unset limit as smaller than any Content-Length.
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  parser_->get().body().room = &door_.spool;
  plan_ = HeadPlan{};
  body_read_ = body_left_ = body_refused_ = keep_ = false;
  held_ = was_held_ = hold_over_ = hold_armed_ = false;
  wait_for_head();
  if (buffer_.size() > 0) {  // a pipelined request is here already
    head_deadline_ = DoorClock::now() + kHeadTimeout;
    return read_head();
  }
  buffer_.shrink_to_fit();  // an idle connection keeps no buffer
  stream_.expires_after(kIdleTimeout);
  stream_.async_read_some(buffer_.prepare(kFirstRead), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
    self->buffer_.commit(n);
    if (ec || self->door_.stopping) return self->close();
    self->head_deadline_ = DoorClock::now() + kHeadTimeout;
    self->read_head();
  });
}

void Connection::wait_for_head() {
  std::lock_guard lock(door_.mutex);
  head_ = door_.next_head++;
  door_.heads.emplace(head_, weak_from_this());
}

void Connection::head_came() {
  std::lock_guard lock(door_.mutex);
  door_.heads.erase(head_);
  head_ = 0;
}

void Connection::read_head() {
  stream_.expires_at(head_deadline_);
  bhttp::async_read_header(stream_, buffer_, *parser_,
                           [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_head(ec); });
}

void Connection::on_head(const beast::error_code& ec) {
  head_came();
  if (door_.stopping || ec == beast::error::timeout) return close();
  // A head the parser refuses, or one cut off by the client's end: 400.
  if (ec) return is_parse_error(ec) ? refuse(400) : close();
  const auto& message = parser_->get();
  const std::string_view method = view(message.method_string());
  if (!known_method(method) || !framing_sound(*parser_)) return refuse(400);
  if (message.target().size() > kTargetLimit) return refuse(414);
  head_at_ = DoorClock::now();
  decide();
}

HeadFacts Connection::facts() const {
  const auto& message = parser_->get();
  HeadFacts facts{.method = view(message.method_string()), .target = view(message.target()), .app_key = std::nullopt};
  if (auto key = message.find("x-app-key"); key != message.end()) facts.app_key = view(key->value());
  return facts;
}

// The head's verdict: held, or its body read or left, then served.
void Connection::decide() {
  const auto& message = parser_->get();
  plan_ = door_.calls.plan(facts());
  if (plan_.hold && !hold_over_) return hold();
  // Past its deadline a held request is answered (busy) from its head.
  if (plan_.hold) plan_.read_body = false;
  if (parser_->is_done()) return dispatch();  // no body
  const auto length = parser_->content_length();
  if (!method_carries_body(facts().method) || !plan_.read_body || (length && *length > plan_.limit)) {
    body_left_ = true;  // the answer comes from the head; the body stays unread
    return dispatch();
  }
  parser_->body_limit(plan_.limit);
  if (!beast::iequals(message[bhttp::field::expect], "100-continue")) return start_body();
  auto bytes = std::make_shared<std::string>(kContinue);
  stream_.expires_after(kIoTimeout);
  net::async_write(stream_, net::buffer(*bytes), [self = shared_from_this(), bytes](beast::error_code e, std::size_t) {
    if (e) return self->close();
    self->start_body();
  });
}

// Waits without a worker until the door is woken (the router changed) or
// the request's deadline passes.
void Connection::hold() {
  stream_.expires_never();  // the timer below bounds the wait
  held_ = was_held_ = true;
  {
    std::lock_guard lock(door_.mutex);
    door_.held.push_back(weak_from_this());
  }
  // A change that woke the door before this one was listed is seen here.
  if (!door_.calls.plan(facts()).hold) {
    held_ = false;
    return decide();
  }
  if (std::exchange(hold_armed_, true)) return;
  hold_timer_.expires_at(head_at_ + longest_request_wait());
  hold_timer_.async_wait([self = shared_from_this(), request = served_](beast::error_code ec) {
    if (ec || !self->held_ || self->closed_ || self->served_ != request) return;
    self->held_ = false;
    self->hold_over_ = true;
    self->decide();
  });
}

void Connection::start_body() {
  window_bytes_ = 0;
  window_end_ = DoorClock::now() + kBodyWindow;
  read_body();
}

void Connection::read_body() {
  stream_.expires_at(window_end_);
  bhttp::async_read_some(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t n) {
    self->on_body(ec, n);
  });
}

void Connection::on_body(const beast::error_code& ec, std::size_t n) {
  // The least rate: every kBodyLeastBytes within a window of kBodyWindow.
  window_bytes_ += n;
  if (window_bytes_ >= kBodyLeastBytes) {
    window_bytes_ = 0;
    window_end_ = DoorClock::now() + kBodyWindow;
  }
  if (door_.stopping || ec == beast::error::timeout) return close();
  if (ec == bhttp::error::body_limit) {  // past the route's limit, or the spool's room
    body_left_ = body_refused_ = true;
    return dispatch();
  }
  if (ec) return is_parse_error(ec) ? refuse(400) : close();
  if (!parser_->is_done()) return read_body();
  body_read_ = true;
  dispatch();
}

Request Connection::make_request() {
  auto& message = parser_->get();
  Request req;
  req.method = std::string(message.method_string());
  req.target = std::string(message.target());
  req.path = std::move(plan_.path);
  if (const auto mark = req.target.find('?'); mark != std::string::npos) {
    req.has_query = true;
    req.query = req.target.substr(mark + 1);
  }
  req.headers.reserve(static_cast<std::size_t>(std::distance(message.begin(), message.end())));
  for (const auto& field : message) req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  beast::error_code ec;
  const auto peer = stream_.socket().remote_endpoint(ec);
  if (!ec) req.remote_addr = peer.address().to_string();
  // Its deadline runs from the moment it was whole; a held one's from its
  // head, where it began to wait.
  req.arrived = was_held_ ? head_at_ : DoorClock::now();
  if (const auto length = parser_->content_length(); length && message.count(bhttp::field::content_length))
    req.declared_length = *length;
  if (!method_carries_body(req.method) || (!body_read_ && !body_left_)) {
    req.buffered = std::string();
  } else if (body_refused_) {
    req.body_error = BodyReadError::TooLarge;
    req.received_body_bytes = message.body().bytes.size();
  } else if (body_left_) {
    // Unread: the handler refuses it from its declared length (a read of it
    // fails).
    req.pump = [](const std::function<bool(const char*, std::size_t)>&) { return false; };
  } else {
    auto body = std::make_shared<BodyBytes>(std::move(message.body().bytes));
    req.received_body_bytes = body->size();
    req.pump = [body](const std::function<bool(const char*, std::size_t)>& sink) {
      std::string block(static_cast<std::size_t>(std::min<std::uint64_t>(kPumpBlock, body->size())), '\0');
      for (std::uint64_t at = 0; at < body->size();) {
        const std::size_t n = body->read_at(at, block.data(), block.size());
        if (n == 0 || !sink(block.data(), n)) return false;
        at += n;
      }
      return true;
    };
  }
  return req;
}

void Connection::dispatch() {
  hold_timer_.cancel();
  busy_ = true;
  ++served_;
  stream_.expires_never();
  Request req = make_request();
  transfer_bytes_ = req.received_body_bytes;
  auto self = shared_from_this();
  if (plan_.on_loop) return answer(door_.calls.serve(req));
  door_.workers->post([self, req = std::make_shared<Request>(std::move(req))] {
    Served served = self->door_.calls.serve(*req);
    *req = Request();  // a spool file goes as soon as it was read
    self->answer_on_worker(std::move(served));
  });
}

// The connection's strand runs nothing of its own while busy_, so the worker
// may shape the answer and write to the socket itself: a text answer goes out
// from here as far as the socket takes it without waiting (a small one whole,
// with no hop back to the loop before the client has it); the rest, and a
// file's answer, the loop writes within the usual bounds.
void Connection::answer_on_worker(Served served) {
  shape(std::move(served));
  const bool waits = door_.calls.written != nullptr;
  auto self = shared_from_this();
  if (wire_.text) {
    auto serializer = std::make_shared<TextSerializer>(*wire_.text);
    const SendNow sent = send_now(*serializer);
    if (sent != SendNow::Blocked) {
      net::post(stream_.get_executor(), [self, ok = sent == SendNow::Done] { self->written(ok); });
      if (waits) door_.calls.written();
      return;
    }
    serializer_ = serializer;
  }
  // The worker waits for its answer to go out (the phase clock's write).
  std::promise<void> sent;
  auto done = sent.get_future();
  net::post(stream_.get_executor(), [self, waits, &sent] {
    if (waits) self->on_written_ = [&sent] { sent.set_value(); };
    if (self->wire_.file) return self->write(*self->wire_.file);
    self->step_written_ = 0;
    self->stream_.expires_after(kIoTimeout);
    self->write_step(*std::static_pointer_cast<TextSerializer>(self->serializer_));
  });
  if (!waits) return;
  done.wait();
  door_.calls.written();
}

Connection::SendNow Connection::send_now(TextSerializer& serializer) {
  const int fd = stream_.socket().native_handle();
  beast::error_code ec;
  while (!serializer.is_done()) {
    std::array<iovec, 16> parts{};
    std::size_t count = 0;
    serializer.next(ec, [&](beast::error_code&, const auto& buffers) {
      for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers) && count < parts.size();
           ++it) {
        const net::const_buffer b = *it;
        parts[count++] = iovec{const_cast<void*>(b.data()), b.size()};
      }
    });
    if (ec) return SendNow::Failed;
    msghdr message{};
    message.msg_iov = parts.data();
    message.msg_iovlen = count;
    const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? SendNow::Blocked : SendNow::Failed;
    serializer.consume(static_cast<std::size_t>(n));
  }
  return SendNow::Done;
}

void Connection::answer(Served served) {
  shape(std::move(served));
  if (wire_.file) return write(*wire_.file);
  write(*wire_.text);
}

void Connection::shape(Served served) {
  const auto& message = parser_->get();
  const bool closes = served.close || body_left_ || !message.keep_alive() || served_ >= kRequestsPerConnection ||
                      door_.stopping || served.response.header("Connection") == "close";
  keep_ = !closes;
  const bool head_only = message.method() == bhttp::verb::head;
  wire_ = wire_answer(std::move(served.response), head_only, keep_);
  transfer_bytes_ = std::max(transfer_bytes_, wire_.body_bytes);
}

void Connection::refuse(int status) {
  busy_ = true;
  body_left_ = true;
  keep_ = false;
  wire_ = wire_answer(empty_response(status), false, false);
  write(*wire_.text);
}

template <class Message>
void Connection::write(Message& message) {
  using Serializer = bhttp::serializer<false, typename Message::body_type, typename Message::fields_type>;
  auto serializer = std::make_shared<Serializer>(message);
  serializer_ = serializer;
  step_written_ = 0;
  stream_.expires_after(kIoTimeout);
  write_step(*serializer);
}

template <class Serializer>
void Connection::write_step(Serializer& serializer) {
  bhttp::async_write_some(stream_, serializer,
                          [self = shared_from_this(), &serializer](beast::error_code ec, std::size_t n) {
                            if (ec) return self->written(false);
                            // Each MiB within kIoTimeout.
                            self->step_written_ += n;
                            if (self->step_written_ >= kAnswerStep) {
                              self->step_written_ = 0;
                              self->stream_.expires_after(kIoTimeout);
                            }
                            if (serializer.is_done()) return self->written(true);
                            self->write_step(serializer);
                          });
}

void Connection::written(bool ok) {
  stream_.expires_never();
  serializer_.reset();
  wire_ = WireAnswer();
  busy_ = false;
  if (auto waiting = std::exchange(on_written_, nullptr)) waiting();
  // The request, its body and its answer are freed by now; without the
  // trim the allocator would keep their pages.
  if (transfer_bytes_ >= kLargeTransferBytes) door_.workers->post([] { ::malloc_trim(0); });
  if (!ok) return close();
  if (keep_) return next_request();
  if (body_left_ || buffer_.size() > 0) return linger();
  close();
}

void Connection::linger() {
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return close();
  buffer_.consume(buffer_.size());
  lingered_ = 0;
  linger_end_ = DoorClock::now() + kLingerTime;
  drain();
}

void Connection::drain() {
  if (lingered_ >= kLingerBytes) return close();
  buffer_.consume(buffer_.size());
  stream_.expires_at(linger_end_);
  stream_.async_read_some(buffer_.prepare(kLingerRead), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
    self->lingered_ += n;
    if (ec || self->door_.stopping) return self->close();
    self->buffer_.commit(n);
    self->drain();
  });
}

void Connection::close() {
  if (closed_) return;
  closed_ = true;
  hold_timer_.cancel();
  if (head_) head_came();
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
    std::shared_ptr<Connection> connection, oldest;
    std::uint64_t oldest_head = 0;
    {
      std::lock_guard lock(mutex);
      // Past the cap the oldest connection still waiting for a head gives
      // way; with none, the new one is closed.
      while (open.size() >= most_connections && !heads.empty() && !oldest) {
        oldest_head = heads.begin()->first;
        oldest = heads.begin()->second.lock();
        heads.erase(heads.begin());
      }
      if (open.size() < most_connections || oldest) {
        connection = std::make_shared<Connection>(*this, std::move(socket));
        open.emplace(connection.get(), connection);
      }
    }
    if (oldest) oldest->give_way(oldest_head);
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

void FrontDoor::Impl::wake_held() {
  std::vector<std::weak_ptr<Connection>> woken;
  {
    std::lock_guard lock(mutex);
    woken.swap(held);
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
  impl.workers = std::make_unique<WorkerPool>(impl.worker_count);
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
  impl.workers->join();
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

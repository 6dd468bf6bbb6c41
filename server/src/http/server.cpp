#include "http/server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>

#include "base/phase_clock.hpp"
#include "http/replies.hpp"
#include "store/request_waits.hpp"

namespace mirel {

namespace {

using Clock = std::chrono::steady_clock;

// Connection limits. Workers mostly wait on the database lock, and a browser
// keeps several idle connections per host: the pool is sized so that dozens
// of idle or slow connections leave threads for real requests.
constexpr int kWorkerThreads = 96;
// The queue of connections the kernel keeps until the server accepts them: a
// burst of clients (a page's requests, those that reconnect after a busy
// answer closed theirs) overflowed a shallow one, and each connection
// dropped waited a second for its SYN's retry.
constexpr int kListenBacklog = 1024;
// The requests that may wait at once (store/request_waits.hpp) leave
// workers for /healthCheck and the requests that wait for nothing.
static_assert(kMostLongWaits + kMostDatabaseWaits + 8 <= static_cast<std::size_t>(kWorkerThreads));
// A connection, new or kept alive, that does not begin its next request within
// this is closed.
constexpr auto kIdleTimeout = std::chrono::seconds(3);
// The request line and headers must arrive whole within this, however slowly
// their bytes trickle in.
constexpr auto kHeadTimeout = std::chrono::seconds(10);
// One read of a body, or one write of an answer, that makes no progress.
constexpr auto kIoTimeout = std::chrono::seconds(5);
constexpr std::size_t kRequestsPerConnection = 100;
// After an answer that left a body on the connection, our side is shut for
// writing and, for at most this long and this much, whatever the client still
// sends is dropped unseen before the socket closes, so that the answer
// reaches it rather than a reset.
constexpr auto kLingerTime = std::chrono::milliseconds(500);
constexpr std::size_t kLingerBytes = 256 * 1024;
// A request whose body or answer reaches this many bytes is large: once its
// answer is written, the memory it freed goes back to the system.
constexpr std::size_t kLargeTransferBytes = 1024 * 1024;

// The request being served on this worker's connection.
struct ConnectionTurn {
  Clock::time_point head_deadline;
  bool head_read = false;   // the handler runs: the head is complete
  bool must_close = false;  // a body was left on the connection
  bool large = false;       // its body or answer was large (kLargeTransferBytes)
  bool close_after = false; // its answer closes the connection (a busy answer)
  Clock::time_point answered{};  // the handler gave its answer (phase clock only)
};
thread_local ConnectionTurn* current_turn = nullptr;

// Waits until the socket is ready for `events` or the deadline passes.
bool wait_socket(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

std::string address_text(const sockaddr_storage& addr, int& port) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
    ::inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
    port = ntohs(a.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
    ::inet_ntop(AF_INET6, &a.sin6_addr, buf, sizeof buf);
    port = ntohs(a.sin6_port);
  }
  return buf;
}

// One accepted connection, read through a buffer. Every read waits at most
// kIoTimeout, and while the request head is being read, no longer than the
// head's deadline.
class SocketStream final : public httplib::Stream {
 public:
  explicit SocketStream(int fd) : fd_(fd) {}
  void set_turn(ConnectionTurn* turn) { turn_ = turn; }
  bool has_buffered() const { return pos_ < len_; }

  bool is_readable() const override { return has_buffered() || wait_socket(fd_, POLLIN, read_deadline()); }
  bool is_writable() const override { return wait_socket(fd_, POLLOUT, Clock::now() + kIoTimeout); }

  ssize_t read(char* ptr, size_t size) override {
    if (has_buffered()) {
      std::size_t n = std::min(size, len_ - pos_);
      std::memcpy(ptr, buf_.data() + pos_, n);
      pos_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!wait_socket(fd_, POLLIN, read_deadline())) return -1;
    if (size >= buf_.size()) return recv_some(ptr, size);
    ssize_t n = recv_some(buf_.data(), buf_.size());
    if (n <= 0) return n;
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return read(ptr, size);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    for (;;) {
      ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) ip = address_text(addr, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) ip = address_text(addr, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  Clock::time_point read_deadline() const {
    auto deadline = Clock::now() + kIoTimeout;
    if (turn_ && !turn_->head_read) deadline = std::min(deadline, turn_->head_deadline);
    return deadline;
  }
  ssize_t recv_some(char* ptr, std::size_t size) {
    for (;;) {
      ssize_t n = ::recv(fd_, ptr, size, 0);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

  int fd_;
  ConnectionTurn* turn_ = nullptr;
  std::array<char, 16 * 1024> buf_{};
  std::size_t pos_ = 0, len_ = 0;
};

// The library's server with our own connection loop: idle and slow
// connections give their worker back after the limits above, and a
// connection whose request body was left unread closes after its answer
// instead of reading that body as the next request.
class ConnectionServer final : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override {
    SocketStream strm(sock);
    bool ret = false;
    for (std::size_t left = kRequestsPerConnection; left > 0; --left) {
      if (!strm.has_buffered() && !wait_for_request(sock)) break;
      ConnectionTurn turn{Clock::now() + kHeadTimeout};
      strm.set_turn(&turn);
      current_turn = &turn;
      bool closed = false;
      ret = serve_one(strm, left == 1, closed, turn);
      current_turn = nullptr;
      strm.set_turn(nullptr);
      // The request, its body and its answer are freed by now; without the
      // trim the allocator would keep their pages (see tune_allocator).
      if (turn.large) ::malloc_trim(0);
      // A request the library answered itself (a malformed head, an unknown
      // method) may have left anything behind it, as may a refused body.
      const bool left_behind = turn.must_close || !turn.head_read;
      if (ret && left_behind) linger(sock);
      if (!ret || closed || left_behind || turn.close_after) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ret;
  }

  // The library's request parser and answer writer for one request; with
  // the phase clock on, the request's phases are written once it is answered.
  bool serve_one(SocketStream& strm, bool last, bool& closed, ConnectionTurn& turn) {
    if (!phase_clock_on()) return process_request(strm, last, closed, nullptr);
    start_phase_record();
    const auto begun = Clock::now();
    const bool ret = process_request(strm, last, closed, nullptr);
    if (turn.head_read) {
      const auto done = Clock::now();
      add_phase_time(RequestPhase::Write, (done - turn.answered).count());
      finish_phase_record((done - begun).count());
    }
    return ret;
  }

  // Waits for the next request's first byte, watching for the server's stop.
  bool wait_for_request(int sock) const {
    const auto deadline = Clock::now() + kIdleTimeout;
    while (svr_sock_ != INVALID_SOCKET) {
      auto slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(100));
      if (wait_socket(sock, POLLIN, slice)) return true;
      if (Clock::now() >= deadline) return false;
    }
    return false;
  }

  static void linger(int sock) {
    ::shutdown(sock, SHUT_WR);
    const auto deadline = Clock::now() + kLingerTime;
    std::array<char, 16 * 1024> sink;
    std::size_t drained = 0;
    while (drained < kLingerBytes && wait_socket(sock, POLLIN, deadline)) {
      ssize_t n = ::recv(sock, sink.data(), sink.size(), 0);
      if (n <= 0) break;
      drained += static_cast<std::size_t>(n);
    }
  }
};

// Marks the head of the current request as read (the handler runs) and, when
// `left_on_connection`, that its connection must close after the answer.
void note_turn(bool left_on_connection) {
  if (!current_turn) return;
  current_turn->head_read = true;
  if (left_on_connection) current_turn->must_close = true;
}

// Marks the current request large when its body or answer was, and notes
// when its answer was given.
void note_answer(const Request& req, const Response& res) {
  if (!current_turn) return;
  const std::size_t body = req.buffered ? req.buffered->size() : 0;
  if (std::max(body, res.body.size()) >= kLargeTransferBytes) current_turn->large = true;
  if (res.header("Connection") == "close") current_turn->close_after = true;
  if (phase_clock_on()) current_turn->answered = Clock::now();
}

std::optional<std::uint64_t> declared_length(const httplib::Request& hr) {
  if (!hr.has_header("Content-Length")) return std::nullopt;
  const std::string text = hr.get_header_value("Content-Length");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Request to_request(const httplib::Request& hr) {
  Request req;
  req.method = hr.method;
  req.path = hr.path;
  req.target = hr.target;
  auto q = hr.target.find('?');
  if (q != std::string::npos) {
    req.has_query = true;
    req.query = hr.target.substr(q + 1);
  }
  req.headers.reserve(hr.headers.size());
  for (const auto& [k, v] : hr.headers) req.headers.emplace_back(k, v);
  req.remote_addr = hr.remote_addr;
  return req;
}

void write_response(Response&& r, httplib::Response& out) {
  out.status = r.status;
  for (auto& [k, v] : r.headers) out.set_header(k, v);
  if (r.file_path) {
    auto file = std::make_shared<std::ifstream>(*r.file_path, std::ios::binary);
    std::error_code ec;
    auto size = std::filesystem::file_size(*r.file_path, ec);
    if (!*file || ec) {
      out.status = 404;
      return;
    }
    std::string type = r.content_type.empty() ? "application/octet-stream" : r.content_type;
    out.set_content_provider(static_cast<size_t>(size), type,
                             [file](size_t offset, size_t length, httplib::DataSink& sink) {
                               std::vector<char> buf(std::min<size_t>(length, 64 * 1024));
                               file->seekg(static_cast<std::streamoff>(offset));
                               file->read(buf.data(), static_cast<std::streamsize>(buf.size()));
                               auto n = file->gcount();
                               if (n <= 0) return false;
                               sink.write(buf.data(), static_cast<size_t>(n));
                               return true;
                             });
    return;
  }
  if (!r.content_type.empty())
    out.set_content(std::move(r.body), r.content_type.c_str());
  else if (!r.body.empty())
    out.set_content(std::move(r.body), "application/octet-stream");
}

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

// The library's own limits, set to the connection rules above: our
// connection loop enforces them, the library advertises the keep-alive pair.
// `*listening` is set to the socket the library is about to bind (the last
// one it tried, once a bind succeeded).
void apply_connection_limits(ConnectionServer& svr, int* listening) {
  svr.set_tcp_nodelay(true);
  // Address reuse only: a second process must not share the port (the
  // library's default also sets SO_REUSEPORT). Sockets are not inherited.
  svr.set_socket_options([listening](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
    ::fcntl(sock, F_SETFD, FD_CLOEXEC);
    *listening = sock;
  });
  // The largest route limit (restore uploads) plus room. The library reads
  // a body only when a handler pumps it, and a declared length above the
  // route's own limit is refused before that (Request::stream_body).
  svr.set_payload_max_length(2ull * 1024 * 1024 * 1024 + 1024 * 1024);
  svr.set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(kIdleTimeout).count());
  svr.set_keep_alive_max_count(kRequestsPerConnection);
  svr.set_read_timeout(kIoTimeout);
  svr.set_write_timeout(kIoTimeout);
  svr.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
}

// GET and OPTIONS: the library never reads their body; one that was sent
// stays on the connection, which then closes. No router yet: 503.
void serve_buffered(const AppRouter* app, const httplib::Request& hr, httplib::Response& out) {
  const bool left_on_connection = declared_length(hr).value_or(0) > 0 || hr.has_header("Transfer-Encoding");
  note_turn(left_on_connection);
  if (!app) {
    out.status = 503;
    return;
  }
  Request req = to_request(hr);
  req.buffered = std::string();
  Response res = guarded(*app, req);
  if (left_on_connection) res.set_header("Connection", "close");
  note_answer(req, res);
  write_response(std::move(res), out);
}

// The request of a method that may carry a body, which stays on the
// connection until the handler pumps it from `reader`.
Request streamed_request(const httplib::Request& hr, const httplib::ContentReader& reader) {
  Request req = to_request(hr);
  req.declared_length = declared_length(hr);
  const bool has_body = req.declared_length.value_or(0) > 0 || hr.has_header("Transfer-Encoding");
  if (!has_body) {
    req.buffered = std::string();
    return req;
  }
  req.pump = [&reader, &hr](const std::function<bool(const char*, std::size_t)>& sink) {
    // The library sends a multipart/form-data body to its own form parser,
    // which has no receiver here; the raw bytes are wanted (our Request kept
    // the real content type for read_multipart), so the library's copy of
    // the header is renamed before the body is read.
    auto& library_headers = const_cast<httplib::Request&>(hr).headers;
    for (auto& [name, value] : library_headers)
      if (::strcasecmp(name.c_str(), "Content-Type") == 0) value = "application/octet-stream";
    return reader([&sink](const char* data, size_t n) { return sink(data, n); });
  };
  return req;
}

// POST, PUT, PATCH and DELETE. A body left on the connection (refused
// unread, or part way) is never skipped: the connection closes after the
// answer. No router yet: 503, and the connection closes.
void serve_streamed(const AppRouter* app, const httplib::Request& hr, httplib::Response& out,
                    const httplib::ContentReader& reader) {
  note_turn(false);
  if (!app) {
    note_turn(true);
    out.status = 503;
    return;
  }
  Request req = streamed_request(hr, reader);
  Response res = guarded(*app, req);
  if (req.pump || req.body_error) {
    note_turn(true);
    res.set_header("Connection", "close");
  }
  note_answer(req, res);
  write_response(std::move(res), out);
}

// Deepens the bound socket `fd` to kListenBacklog. httplib binds and
// listens in its shared library, with the queue that library was built
// with (5 in Debian's: defining CPPHTTPLIB_LISTEN_BACKLOG here changes
// nothing); Linux takes a second listen() on a listening socket as its new
// depth.
void deepen_listen_queue(int fd) {
  int accepting = 0;
  socklen_t length = sizeof accepting;
  if (fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) == 0 && accepting != 0)
    (void)::listen(fd, kListenBacklog);
}

}  // namespace

struct HttpServer::Impl {
  ConnectionServer server;
  std::shared_ptr<const AppRouter> app;
  int port = 0;
  int listening = -1;  // the bound socket (apply_connection_limits)
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
  auto& svr = impl_->server;
  apply_connection_limits(svr, &impl_->listening);
  Impl* impl = impl_.get();
  auto buffered = [impl](const httplib::Request& hr, httplib::Response& out) {
    serve_buffered(std::atomic_load(&impl->app).get(), hr, out);
  };
  auto streamed = [impl](const httplib::Request& hr, httplib::Response& out, const httplib::ContentReader& reader) {
    serve_streamed(std::atomic_load(&impl->app).get(), hr, out, reader);
  };
  svr.Get(".*", buffered);
  svr.Options(".*", buffered);
  svr.Post(".*", streamed);
  svr.Put(".*", streamed);
  svr.Patch(".*", streamed);
  svr.Delete(".*", streamed);
}

HttpServer::~HttpServer() = default;

std::expected<void, std::string> HttpServer::bind(const std::string& host, int port) {
  errno = 0;
  if (port == 0) {
    int p = impl_->server.bind_to_any_port(host);
    if (p < 0) return std::unexpected(std::string(std::strerror(errno ? errno : EADDRNOTAVAIL)));
    impl_->port = p;
    deepen_listen_queue(impl_->listening);
    return {};
  }
  if (!impl_->server.bind_to_port(host, port))
    return std::unexpected(std::string(std::strerror(errno ? errno : EADDRINUSE)));
  impl_->port = port;
  deepen_listen_queue(impl_->listening);
  return {};
}

int HttpServer::port() const { return impl_->port; }

void HttpServer::set_app(std::shared_ptr<const AppRouter> app) { std::atomic_store(&impl_->app, std::move(app)); }

std::expected<void, std::string> HttpServer::listen() {
  if (!impl_->server.listen_after_bind()) return std::unexpected(std::string("không phục vụ được yêu cầu"));
  return {};
}

void HttpServer::stop() { impl_->server.stop(); }

}  // namespace mirel

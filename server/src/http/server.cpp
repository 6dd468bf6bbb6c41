#include "http/server.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <malloc.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/phase_clock.hpp"
#include "http/front_door.hpp"
#include "http/head_plan.hpp"
#include "http/replies.hpp"
#include "store/request_waits.hpp"

namespace mirel {

namespace {

using Clock = std::chrono::steady_clock;

// The workers that serve whole requests (the front door reads heads and
// bodies without them). They mostly wait on the database lock; the requests
// that may wait at once (store/request_waits.hpp) leave workers for those
// that wait for nothing.
constexpr int kWorkerThreads = 96;
static_assert(kMostLongWaits + kMostDatabaseWaits + 8 <= static_cast<std::size_t>(kWorkerThreads));
// The queue of connections the kernel keeps until the server accepts them: a
// burst of clients (a page's requests, those that reconnect after a busy
// answer closed theirs) overflowed a shallow one, and each connection
// dropped waited a second for its SYN's retry.
constexpr int kListenBacklog = 1024;
// A request whose body or answer reaches this many bytes is large: once its
// answer is written, the memory it freed goes back to the system.
constexpr std::size_t kLargeTransferBytes = 1024 * 1024;
constexpr std::string_view kContinueLine = "HTTP/1.1 100 Continue\r\n\r\n";

// The request being served on this worker.
struct ConnectionTurn {
  bool head_read = false;   // the handler runs: the head is complete
  bool must_close = false;  // a body was left on the connection
  bool large = false;       // its body or answer was large (kLargeTransferBytes)
  bool close_after = false; // its answer closes the connection (a busy answer)
  std::uint64_t received_body = 0;  // the body bytes the front door gathered
  Clock::time_point answered{};  // the handler gave its answer (phase clock only)
};
thread_local ConnectionTurn* current_turn = nullptr;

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

// One gathered request, read back by the library's parser as if from its
// connection (the head, then the body as sent, then the end), and the
// answer it writes, passed to the front door's sink. The "100 Continue" the
// front door already sent is not sent twice.
class ReplayStream final : public httplib::Stream {
 public:
  ReplayStream(const GatheredRequest& request, AnswerSink& sink)
      : request_(request), sink_(sink), skip_continue_(request.continue_sent) {}
  bool failed() const { return failed_; }

  bool is_readable() const override { return true; }
  bool is_writable() const override { return !failed_; }

  ssize_t read(char* ptr, size_t size) override {
    const std::string& head = request_.head;
    if (at_ < head.size()) {
      const std::size_t n = std::min(size, head.size() - at_);
      std::memcpy(ptr, head.data() + at_, n);
      at_ += n;
      return static_cast<ssize_t>(n);
    }
    const std::size_t n = request_.body.read_at(at_ - head.size(), ptr, size);
    at_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    std::string_view bytes(ptr, size);
    if (skip_continue_) {
      skip_continue_ = false;
      if (bytes.starts_with(kContinueLine)) bytes.remove_prefix(kContinueLine.size());
    }
    if (failed_ || (!bytes.empty() && !sink_.write(bytes))) {
      failed_ = true;
      return -1;
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(request_.socket, reinterpret_cast<sockaddr*>(&addr), &len) == 0) ip = address_text(addr, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(request_.socket, reinterpret_cast<sockaddr*>(&addr), &len) == 0) ip = address_text(addr, port);
  }
  socket_t socket() const override { return request_.socket; }

 private:
  const GatheredRequest& request_;
  AnswerSink& sink_;
  std::uint64_t at_ = 0;
  bool skip_continue_;
  bool failed_ = false;
};

// The library's request parser and answer writer, run over one gathered
// request at a time; the front door owns the connections.
class ConnectionServer final : public httplib::Server {
 public:
  // The library writes a file's answer only while it believes itself
  // listening (its socket set); it never listens here, and this value is
  // never closed (the library's stop() is never called).
  ConnectionServer() { svr_sock_ = kNeverListening; }

  // Serves `request`: the answer goes to `sink`; with the phase clock on,
  // the request's phases are written once it is answered.
  ServedOutcome serve(GatheredRequest& request, AnswerSink& sink) {
    ReplayStream strm(request, sink);
    ConnectionTurn turn;
    turn.received_body = request.body.size();
    current_turn = &turn;
    bool closed = false;
    const bool ret = serve_one(strm, request.last, closed, turn);
    current_turn = nullptr;
    // The request, its body and its answer are freed by now; without the
    // trim the allocator would keep their pages (see tune_allocator).
    if (turn.large) ::malloc_trim(0);
    // A request the library answered itself (a malformed head, an unknown
    // method) may have left anything behind it, as may a refused body.
    const bool left_behind = turn.must_close || !turn.head_read;
    ServedOutcome outcome;
    outcome.keep_alive = ret && !closed && !left_behind && !turn.close_after && !strm.failed();
    outcome.left_behind = ret && left_behind;
    return outcome;
  }

 private:
  static constexpr socket_t kNeverListening = 0;

  bool serve_one(ReplayStream& strm, bool last, bool& closed, ConnectionTurn& turn) {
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
  if (phase_clock_on()) {
    current_turn->answered = Clock::now();
    set_phase_route(req.path);
  }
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

// The library's own limits: the front door enforces the connection rules,
// the library writes the keep-alive pair into every answer.
void apply_connection_limits(ConnectionServer& svr) {
  // The largest route limit (restore uploads) plus room. A declared length
  // above the route's own limit is refused before any byte is read
  // (Request::stream_body); the front door reads none of it either.
  svr.set_payload_max_length(kLargestBodyLimit + 1024 * 1024);
  svr.set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(kIdleTimeout).count());
  svr.set_keep_alive_max_count(kRequestsPerConnection);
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
  if (current_turn) req.received_body_bytes = current_turn->received_body;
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

}  // namespace

struct HttpServer::Impl {
  ConnectionServer server;
  std::shared_ptr<const AppRouter> app;
  FrontDoor door;
  explicit Impl(FrontDoorCalls calls) : door(std::move(calls), kWorkerThreads) {}
};

HttpServer::HttpServer() {
  FrontDoorCalls calls;
  calls.plan = [this](std::string_view head) { return plan_head(head, std::atomic_load(&impl_->app).get()); };
  calls.serve = [this](GatheredRequest& request, AnswerSink& sink) { return impl_->server.serve(request, sink); };
  impl_ = std::make_unique<Impl>(std::move(calls));
  auto& svr = impl_->server;
  apply_connection_limits(svr);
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
  return impl_->door.bind(host, port, kListenBacklog);
}

int HttpServer::port() const { return impl_->door.port(); }

void HttpServer::set_app(std::shared_ptr<const AppRouter> app) { std::atomic_store(&impl_->app, std::move(app)); }

void HttpServer::set_spool_dir(std::filesystem::path dir, std::function<std::uint64_t()> keep) {
  impl_->door.set_spool_room(SpoolRoom(std::move(dir), std::move(keep)));
}

std::expected<void, std::string> HttpServer::listen() {
  impl_->door.run();
  return {};
}

void HttpServer::stop() { impl_->door.stop(); }

}  // namespace mirel

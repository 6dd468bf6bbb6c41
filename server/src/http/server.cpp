#include "http/server.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "http/replies.hpp"

namespace mirel {

struct HttpServer::Impl {
  httplib::Server server;
  std::shared_ptr<const AppRouter> app;
  int port = 0;
};

namespace {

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

}  // namespace

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
  auto& svr = impl_->server;
  svr.set_tcp_nodelay(true);
  // Address reuse only: a second process must not share the port (the
  // library's default also sets SO_REUSEPORT). Sockets are not inherited.
  svr.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
    ::fcntl(sock, F_SETFD, FD_CLOEXEC);
  });
  // The largest route limit (restore uploads) plus room; each route enforces
  // its own limit while its handler reads.
  svr.set_payload_max_length(2ull * 1024 * 1024 * 1024 + 1024 * 1024);
  svr.new_task_queue = [] { return new httplib::ThreadPool(16); };
  Impl* impl = impl_.get();

  auto serve_buffered = [impl](const httplib::Request& hr, httplib::Response& out) {
    auto app = std::atomic_load(&impl->app);
    if (!app) {
      out.status = 503;
      return;
    }
    Request req = to_request(hr);
    req.buffered = hr.body;
    write_response(guarded(*app, req), out);
  };
  auto serve_streamed = [impl](const httplib::Request& hr, httplib::Response& out,
                               const httplib::ContentReader& reader) {
    auto app = std::atomic_load(&impl->app);
    if (!app) {
      out.status = 503;
      return;
    }
    Request req = to_request(hr);
    bool has_body = hr.has_header("Content-Length") || hr.has_header("Transfer-Encoding");
    if (has_body) {
      req.pump = [&reader](const std::function<bool(const char*, std::size_t)>& sink) {
        return reader([&sink](const char* data, size_t n) { return sink(data, n); });
      };
    } else {
      req.buffered = std::string();
    }
    Response res = guarded(*app, req);
    // A body left on the connection (unread, or refused part way) cannot be
    // skipped safely: close the connection after this answer.
    if (req.pump || req.body_error) res.set_header("Connection", "close");
    write_response(std::move(res), out);
  };

  svr.Get(".*", serve_buffered);
  svr.Options(".*", serve_buffered);
  svr.Post(".*", serve_streamed);
  svr.Put(".*", serve_streamed);
  svr.Patch(".*", serve_streamed);
  svr.Delete(".*", serve_streamed);
}

HttpServer::~HttpServer() = default;

std::expected<void, std::string> HttpServer::bind(const std::string& host, int port) {
  errno = 0;
  if (port == 0) {
    int p = impl_->server.bind_to_any_port(host);
    if (p < 0) return std::unexpected(std::string(std::strerror(errno ? errno : EADDRNOTAVAIL)));
    impl_->port = p;
    return {};
  }
  if (!impl_->server.bind_to_port(host, port))
    return std::unexpected(std::string(std::strerror(errno ? errno : EADDRINUSE)));
  impl_->port = port;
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

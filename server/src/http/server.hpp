#pragma once
// The HTTP/1.1 listener. It turns each connection's requests into our own
// Request, hands them to the current AppRouter and writes its Response.
#include <expected>
#include <memory>
#include <string>

#include "http/app_router.hpp"

namespace mirel {

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listening socket; the error is the system's text.
  std::expected<void, std::string> bind(const std::string& host, int port);
  int port() const;
  // The router that serves requests (set before listen).
  void set_app(std::shared_ptr<const AppRouter> app);
  // Serves until stop(); the error is the system's text.
  std::expected<void, std::string> listen();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirel

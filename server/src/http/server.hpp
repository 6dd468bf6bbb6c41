#pragma once
// The HTTP/1.1 listener. Its front door (http/front_door.hpp) reads each
// connection's requests on an event loop and turns each whole one into our
// own Request; a worker hands it to the current AppRouter and writes its
// Response.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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
  // The folder where bodies too large for memory are kept while their
  // request waits for a worker (unnamed files, gone with the request), and
  // the bytes of its disk they must leave free all together (`keep`, asked
  // as they grow); default: the system's temporary folder, unbounded.
  void set_spool_dir(std::filesystem::path dir, std::function<std::uint64_t()> keep = nullptr);
  // Serves until stop(), which ends the connections not being served and
  // lets those being served answer first; the error is the system's text.
  // With `read` (the request log on: it writes an admitted caller's body
  // beside any refusal), the body of a caller who shows the app key is read
  // even to a path no route serves or a method its route does not take
  // (within the default limit); a keyless caller's never is. Set before
  // listen().
  void set_read_unrouted_bodies(bool read);
  std::expected<void, std::string> listen();
  void stop();
  // Requests the router of the moment holds (AppRouter::holds) wait at the
  // front door, with no worker, until wake_held() finds them no longer
  // held, or until their deadline (then that router answers them). Every
  // held request asks again (set_app wakes them too). Safe from any thread.
  void wake_held();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirel

#pragma once
// Route tables: a path pattern (literal segments, or one trailing `{name}`
// parameter) with one handler per method and an optional body limit.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/request.hpp"
#include "store/app_state.hpp"

namespace mirel {

using Handler = std::function<Response(const AppStatePtr& state, Request& req)>;

// Default body limit of routes that carry none of their own.
inline constexpr std::uint64_t kDefaultBodyLimit = 64ull * 1024 * 1024;
// No route's body limit is above this (a restore's upload, 1 TiB).
inline constexpr std::uint64_t kLargestBodyLimit = 1ull << 40;

struct RouteEntry {
  std::string pattern;
  std::vector<std::pair<std::string, Handler>> methods;  // in registration order
  Handler any_method;                                     // answers every method
  std::optional<std::uint64_t> body_limit;
  // The most body bytes the front door reads for this route now (what the
  // disk can take of an upload); a longer declared body is left unread, and
  // the handler refuses it from its declared length. Cheap: asked on the
  // event loop for every head of the route.
  std::function<std::uint64_t(const AppState& state)> read_room;
  // The methods whose handler reads the data files beside the live
  // connection (registered as ReadsDataFiles).
  std::vector<std::string> data_file_methods;
  // Every handler of the route checks the session before it reads a body:
  // a request whose token names no live session is answered from its head,
  // its body left unread (AppRouter::refuses_session).
  bool session_first = false;
};

// The body limit of `route`: its own (RouteGroup::body_limit), else
// kDefaultBodyLimit, also for none (a fallback's).
inline std::uint64_t route_limit(const RouteEntry* route) {
  return route && route->body_limit ? *route->body_limit : kDefaultBodyLimit;
}

// A handler whose work reads the data files beside the live connection (a
// side reader, a frozen view, a backup's copy): while a swap of the data
// owns them, its requests wait at the front door with no worker
// (AppRouter::holds) instead of on one. Registered as any handler.
struct ReadsDataFiles {
  Handler handler;
};

// A module's routes, built on an empty group and merged into the table.
class RouteGroup {
 public:
  RouteGroup& get(const std::string& pattern, Handler h) { return add("GET", pattern, std::move(h)); }
  RouteGroup& post(const std::string& pattern, Handler h) { return add("POST", pattern, std::move(h)); }
  RouteGroup& put(const std::string& pattern, Handler h) { return add("PUT", pattern, std::move(h)); }
  RouteGroup& del(const std::string& pattern, Handler h) { return add("DELETE", pattern, std::move(h)); }
  RouteGroup& any(const std::string& pattern, Handler h);
  RouteGroup& add(const std::string& method, const std::string& pattern, Handler h);
  RouteGroup& get(const std::string& pattern, ReadsDataFiles h) { return add("GET", pattern, std::move(h)); }
  RouteGroup& post(const std::string& pattern, ReadsDataFiles h) { return add("POST", pattern, std::move(h)); }
  RouteGroup& add(const std::string& method, const std::string& pattern, ReadsDataFiles h);
  RouteGroup& body_limit(const std::string& pattern, std::uint64_t bytes);
  RouteGroup& read_room(const std::string& pattern, std::function<std::uint64_t(const AppState&)> room);
  RouteGroup& session_first(const std::string& pattern);
  // Keeps every entry of both sides; a second handler for one method of one
  // path is a programming fault (FatalError naming the method and path).
  RouteGroup& merge(RouteGroup other);

  const std::vector<RouteEntry>& entries() const { return entries_; }

 private:
  RouteEntry& entry(const std::string& pattern);
  std::vector<RouteEntry> entries_;
};

}  // namespace mirel

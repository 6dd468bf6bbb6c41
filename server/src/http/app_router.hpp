#pragma once
// The served router: a route table, its layers and the shared state.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/request.hpp"
#include "http/router.hpp"

namespace mirel {

using Next = std::function<Response(Request&)>;
using Layer = std::function<Response(Request&, const Next&)>;

// What the fallback does with a request's body: answers from the head
// alone (the error mode's message, which no upload reaches), or hands the
// request on to a router that may read it (the opening router's, once the
// store opened).
enum class FallbackBody { Unread, HandedOn };

class AppRouter {
 public:
  // `fallback` answers paths that no route matches (default: 404, empty),
  // every method; `body` says whether their bodies are read for it.
  AppRouter(const RouteGroup& routes, AppStatePtr state, Handler fallback = nullptr,
            FallbackBody body = FallbackBody::Unread);

  // Layers are added innermost first; the last one added runs first.
  void add_layer(Layer layer) { layers_.push_back(std::move(layer)); }

  Response handle(Request& req) const;

  struct Match {
    const RouteEntry* entry;
    std::string param;
  };
  // Literal paths win over a parameter segment at the same place.
  std::optional<Match> match(std::string_view path) const;
  // The route of `path` (decoded), looked up once for a request's head and
  // handed to the three calls below: none when no route matches (the
  // fallback answers, or the 404).
  const RouteEntry* route_of(std::string_view path) const;
  // The body the router may read of a request of `method` to `route`
  // (route_of's), decided from its head alone: none when it answers without
  // reading one (no route and no fallback: 404; a fallback that reads none,
  // FallbackBody::Unread; a method the route does not serve: 405), else the
  // route's limit (route_limit).
  std::optional<std::uint64_t> body_limit(const RouteEntry* route, std::string_view method) const;
  // True when a request that no route serves gets the router's own 404 or
  // 405, which the request log writes with its body; false when a fallback
  // answers it (the error mode's message, the opening's hand-on).
  bool answers_unrouted_itself() const { return !fallback_; }
  // How much of a body within `limit` (body_limit's) to `route` the front
  // door keeps now: the route's read room (RouteEntry::read_room, what the
  // disk takes of an upload), else all of it. Cheap, as body_limit.
  std::uint64_t read_room(const RouteEntry* route, std::uint64_t limit) const;
  // True when `route` checks the session before its body
  // (RouteEntry::session_first) and `token` names no live session
  // (token_is_live): its handler answers from the head alone, as it would
  // after the body. Cheap: asked on the event loop for admitted heads.
  bool refuses_session(const RouteEntry* route, std::optional<std::string_view> token) const;
  // Whether a request of `method` to `path` (decoded; `route`, its
  // route_of) would wait for the store now, so that the front door holds
  // it with no worker: the hold set_hold gave (the opening's), or, for a
  // route that reads the data files (ReadsDataFiles), while a swap of the
  // data owns them. Cheap: asked on the event loop for the heads of
  // admitted callers.
  bool holds(const RouteEntry* route, std::string_view method, std::string_view path) const;
  // Before the router serves.
  void set_hold(std::function<bool(std::string_view path)> hold) { hold_ = std::move(hold); }

 private:
  // Matches the path and method and calls the route's handler.
  Response route(Request& req) const;
  Response run_layer(std::size_t index, Request& req) const;

  std::vector<RouteEntry> entries_;
  std::unordered_map<std::string, std::size_t> literal_;  // full path -> entry
  // "{prefix}/" of patterns ending in a parameter -> entry
  std::unordered_map<std::string, std::size_t> param_prefix_;
  AppStatePtr state_;
  Handler fallback_;
  FallbackBody fallback_body_;
  std::function<bool(std::string_view path)> hold_;
  std::vector<Layer> layers_;
};

}  // namespace mirel

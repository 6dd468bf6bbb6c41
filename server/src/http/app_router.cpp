/*
 * Maps a request's path to a route entry and runs that route's handler inside the layers.
 * Construction sorts the patterns into two hash maps, so a lookup costs at most two finds. The
 * const queries on a route let a caller decide from the head alone about body size, session and
 * waiting, before handle runs the request. Every entry pointer given out points into entries_, so
 * it lives no longer than the router.
 */
#include "http/app_router.hpp"

#include <algorithm>

#include "http/session.hpp"
#include "store/request_waits.hpp"

namespace mirel {

AppRouter::AppRouter(const RouteGroup& routes, AppStatePtr state, Handler fallback, FallbackBody body)
    : entries_(routes.entries()), state_(std::move(state)), fallback_(std::move(fallback)), fallback_body_(body) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string& p = entries_[i].pattern;
    // Only a parameter in the last segment is recognised: "/items/{id}" is stored under "/items/",
    // while "/items/{id}/x" is kept as literal text. emplace keeps the first of two equal keys.
    auto open = p.rfind("/{");
    if (open != std::string::npos && p.back() == '}')
      param_prefix_.emplace(p.substr(0, open + 1), i);
    else
      literal_.emplace(p, i);
  }
}

std::optional<AppRouter::Match> AppRouter::match(std::string_view path) const {
  if (auto it = literal_.find(std::string(path)); it != literal_.end()) return Match{&entries_[it->second], {}};
  auto slash = path.rfind('/');
  // An empty parameter never matches, so "/items/" finds no parameter route, while "/items/42"
  // looks up "/items/" and yields "42".
  if (slash == std::string_view::npos || slash + 1 >= path.size()) return std::nullopt;
  auto it = param_prefix_.find(std::string(path.substr(0, slash + 1)));
  if (it == param_prefix_.end()) return std::nullopt;
  return Match{&entries_[it->second], std::string(path.substr(slash + 1))};
}

const RouteEntry* AppRouter::route_of(std::string_view path) const {
  auto m = match(path);
  return m ? m->entry : nullptr;
}

std::optional<std::uint64_t> AppRouter::body_limit(const RouteEntry* route, std::string_view method) const {
  const bool served =
      route ? route->any_method || std::ranges::any_of(route->methods, [&](const auto& p) { return p.first == method; })
            : fallback_body_ == FallbackBody::HandedOn && fallback_;
  if (!served) return std::nullopt;
  return route_limit(route);
}

std::uint64_t AppRouter::read_room(const RouteEntry* route, std::uint64_t limit) const {
  if (!route || !route->read_room || !state_) return limit;
  return std::min(limit, route->read_room(*state_));
}

bool AppRouter::refuses_session(const RouteEntry* route, std::optional<std::string_view> token) const {
  // False also covers a route without session_first and a router without state, so it does not
  // prove that the token is live.
  return route && route->session_first && state_ && !token_is_live(token, *state_);
}

bool AppRouter::holds(const RouteEntry* route, std::string_view method, std::string_view path) const {
  // A hold that was set decides alone; the check on the data files below is then skipped.
  if (hold_) return hold_(path);
  if (!route || !state_ || !state_->data_files_mutex.owner_in()) return false;
  return std::ranges::find(route->data_file_methods, method) != route->data_file_methods.end();
}

Response AppRouter::route(Request& req) const {
  auto m = match(req.path);
  if (!m) {
    if (fallback_) return fallback_(state_, req);
    return empty_response(404);
  }
  req.path_param = m->param;
  const RouteEntry& e = *m->entry;
  // A handler for any method comes before the method list, so such a route never answers 405.
  if (e.any_method) return e.any_method(state_, req);
  for (const auto& [method, handler] : e.methods)
    if (method == req.method) return handler(state_, req);
  Response r = empty_response(405);
  std::string allow;
  for (const auto& [method, _] : e.methods) {
    if (!allow.empty()) allow += ",";
    allow += method;
  }
  r.set_header("allow", allow);
  return r;
}

// The index counts the layers still to run. With two layers, handle starts at 2: layers_[1] runs
// first, its next runs layers_[0], and index 0 reaches the route. A layer that returns without
// calling next ends the request there.
Response AppRouter::run_layer(std::size_t index, Request& req) const {
  if (index == 0) return route(req);
  Next next = [this, index](Request& r) { return run_layer(index - 1, r); };
  return layers_[index - 1](req, next);
}

Response AppRouter::handle(Request& req) const {
  // The request's one deadline, for every wait it meets in the store (the
  // outer router's, when the opening router hands it on).
  RequestDeadline::Scope deadline(req.arrived.value_or(WaitClock::now()));
  // The route's body limit is known before any layer reads the body.
  req.body_limit = route_limit(route_of(req.path));
  return run_layer(layers_.size(), req);
}

}  // namespace mirel

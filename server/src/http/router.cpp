/*
 * Collects route entries, one per pattern, in the order the patterns were first named. Handlers
 * and settings all go through entry(), which finds or makes the pattern's entry, so a setting may
 * come before or after its handler. A module's group is then folded into another with merge(),
 * which combines entries of equal pattern and stops on a repeated method.
 */
#include "http/router.hpp"

#include "base/api_error.hpp"

namespace mirel {

RouteEntry& RouteGroup::entry(const std::string& pattern) {
  for (auto& e : entries_)
    if (e.pattern == pattern) return e;
  RouteEntry e;
  e.pattern = pattern;
  entries_.push_back(std::move(e));
  // The reference holds until another new pattern grows the vector, so callers use it before
  // asking for one.
  return entries_.back();
}

RouteGroup& RouteGroup::add(const std::string& method, const std::string& pattern, Handler h) {
  RouteEntry& e = entry(pattern);
  for (const auto& [m, _] : e.methods)
    if (m == method) fatal("Trùng route " + method + " " + pattern);
  e.methods.emplace_back(method, std::move(h));
  return *this;
}

RouteGroup& RouteGroup::add(const std::string& method, const std::string& pattern, ReadsDataFiles h) {
  // Registered first, so a repeated method fails before it is listed a second time.
  add(method, pattern, std::move(h.handler));
  entry(pattern).data_file_methods.push_back(method);
  return *this;
}

RouteGroup& RouteGroup::any(const std::string& pattern, Handler h) {
  RouteEntry& e = entry(pattern);
  if (e.any_method || !e.methods.empty()) fatal("Trùng route * " + pattern);
  e.any_method = std::move(h);
  return *this;
}

RouteGroup& RouteGroup::body_limit(const std::string& pattern, std::uint64_t bytes) {
  entry(pattern).body_limit = bytes;
  return *this;
}

RouteGroup& RouteGroup::read_room(const std::string& pattern, std::function<std::uint64_t(const AppState&)> room) {
  entry(pattern).read_room = std::move(room);
  return *this;
}

RouteGroup& RouteGroup::session_first(const std::string& pattern) {
  entry(pattern).session_first = true;
  return *this;
}

RouteGroup& RouteGroup::merge(RouteGroup other) {
  for (auto& oe : other.entries_) {
    RouteEntry& e = entry(oe.pattern);
    for (auto& [m, h] : oe.methods) {
      for (const auto& [em, _] : e.methods)
        if (em == m) fatal("Trùng route " + m + " " + oe.pattern);
      if (e.any_method) fatal("Trùng route " + m + " " + oe.pattern);
      e.methods.emplace_back(m, std::move(h));
    }
    if (oe.any_method) {
      if (e.any_method || !e.methods.empty()) fatal("Trùng route * " + oe.pattern);
      e.any_method = std::move(oe.any_method);
    }
    for (auto& m : oe.data_file_methods) e.data_file_methods.push_back(std::move(m));
    // Where both sides set a limit the merged-in one wins; an unset one leaves the entry's own.
    // read_room follows the same rule, while session_first stays on once either side sets it.
    if (oe.body_limit) e.body_limit = oe.body_limit;
    if (oe.read_room) e.read_room = std::move(oe.read_room);
    e.session_first = e.session_first || oe.session_first;
  }
  return *this;
}

}  // namespace mirel

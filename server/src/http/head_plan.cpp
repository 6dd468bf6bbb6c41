/*
 * Fills a default HeadPlan step by step and returns it early once a check rules the body out. The
 * app key verdict is computed once and feeds both the hold and the body decision. The hold is set
 * before the body checks, so a request whose body stays unread can still be held.
 */
#include "http/head_plan.hpp"

#include "http/layers.hpp"
#include "http/target_text.hpp"

namespace mirel {

bool method_carries_body(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

std::string decode_path(std::string_view target) { return percent_decode_bytes(split_target(target).path, false); }

bool may_wait_for_store(std::string_view method, bool admitted) { return admitted && method != "OPTIONS"; }

HeadPlan plan_head(const HeadFacts& head, const AppRouter* app, bool read_unrouted) {
  HeadPlan plan;
  const auto [raw_path, query] = split_target(head.target);
  // Compares the raw path, so "/health%43heck" decodes to the same path but is not served on the
  // loop.
  plan.on_loop = head.method == "GET" && raw_path == "/healthCheck";
  plan.path = decode_path(raw_path);
  plan.shows_key = app_key_shown(head.app_key, query);
  const bool admitted = app_key_admits(plan.path, plan.shows_key);
  // Without a router, `hold` and `read_body` keep their false defaults.
  if (!app) return plan;
  const RouteEntry* route = app->route_of(plan.path);
  plan.hold = may_wait_for_store(head.method, admitted) && app->holds(route, head.method, plan.path);
  if (!method_carries_body(head.method) || !admitted || app->refuses_session(route, head.token)) return plan;
  const auto limit = app->body_limit(route, head.method);
  // The log's reading never reaches a caller who did not show the key, nor
  // a router whose fallback answers from the head (the error mode).
  if (!limit && !(read_unrouted && plan.shows_key && app->answers_unrouted_itself())) return plan;
  plan.read_body = true;
  // `limit` is empty here only for an unrouted body read for the log.
  plan.body_limit = limit.value_or(kDefaultBodyLimit);
  plan.read_room = app->read_room(route, plan.body_limit);
  return plan;
}

}  // namespace mirel

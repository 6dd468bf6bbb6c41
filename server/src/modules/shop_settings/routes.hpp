#pragma once
// The shop-settings routes (/shop/...).
#include <functional>

#include "http/readers.hpp"
#include "http/replies.hpp"
#include "http/router.hpp"
#include "http/session.hpp"

namespace mirel {

RouteGroup shop_settings_routes();

// The common road of a shop-settings route with a JSON body: the session
// check first, then the body (the reader's 415/400 answers as they are), then
// the operation, whose value or error is answered.
inline Response run_with_session_body(
    const AppStatePtr& state, Request& req,
    const std::function<Result<Json>(AppState&, const Session&, const Json&)>& op) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto body = read_json_body(req);
  if (!body) return std::move(body.error());
  return respond(op(*state, *session, *body));
}

}  // namespace mirel

#pragma once
#include <string>

#include "http/request.hpp"
#include "base/api_error.hpp"
#include "base/session.hpp"
#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

// Resolves the `token` header against the live tokens, then reads "shopId"
// and "ownerId" from LocalKV under the database lock (taken and released
// here). NotAuth or Db on failure.
Result<Session> session_check(const Request& req, AppState& state);

// The two steps of session_check, for a road that reads the session under
// the lock its work then holds. check_session_token: NotAuth unless the
// `token` header names a live token (no database). read_session: "shopId"
// and "ownerId" from LocalKV on `conn`, whose lock the caller holds; NotAuth
// when either is missing, the store's error when a read fails.
Status check_session_token(const Request& req, AppState& state);
// check_session_token's rule on the token alone (a `token` header's value):
// present, not empty, visible ASCII, and a live token. Cheap: the front door
// asks it at a head.
bool token_is_live(std::optional<std::string_view> token, AppState& state);
Result<Session> read_session(DbConn& conn);

}  // namespace mirel

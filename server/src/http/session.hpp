#pragma once
#include <string>

#include "http/request.hpp"
#include "base/api_error.hpp"
#include "base/session.hpp"
#include "store/app_state.hpp"

namespace mirel {

// Resolves the `token` header against the live tokens, then reads "shopId"
// and "ownerId" from LocalKV. NotAuth or Db on failure.
Result<Session> session_check(const Request& req, AppState& state);

}  // namespace mirel

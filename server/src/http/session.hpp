#pragma once
#include <string>

#include "http/request.hpp"
#include "lib/api_error.hpp"
#include "store/app_state.hpp"

namespace mirel {

// The request context: the installation's shop and its owner.
struct Session {
  std::string shopId;
  std::string ownerId;
};

// Resolves the `token` header against the live tokens, then reads "shopId"
// and "ownerId" from LocalKV. NotAuth or Db on failure.
Result<Session> session_check(const Request& req, AppState& state);

}  // namespace mirel

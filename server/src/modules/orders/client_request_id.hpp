#pragma once
// The client's own id of a create request (every order kind alike).
#include <optional>
#include <string>

#include "base/json.hpp"

namespace mirel {

// The body's clientRequestId, the client's id of a create request that
// names the new order so that a repeat is answered with it; none when it is
// absent, empty or blank (taken as an id, it would answer every later such
// create with the first order and record nothing).
std::optional<std::string> read_client_request_id(const Json& body);

}  // namespace mirel

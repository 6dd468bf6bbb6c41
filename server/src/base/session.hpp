#pragma once
// The request context every operation runs for.
#include <string>

namespace mirel {

// The installation's shop and its owner, as the session check read them.
struct Session {
  std::string shopId = {};
  std::string ownerId = {};
};

}  // namespace mirel

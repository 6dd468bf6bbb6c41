#pragma once
// First-run set-up of the installation's one shop, and the local status.
#include <string>
#include <vector>

#include "http/request.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

struct SetupInput {
  std::string shopName;  // already trimmed and checked
  std::string pin;       // empty: no PIN
  std::vector<std::string> businessTypeIds;
};

struct SetupOutcome {
  std::string shopId;
  std::string ownerId;
};

// Creates the shop with its owner, walk-in customer and settings row, records
// "ownerId" and "shopId" in LocalKV and stores the PIN's hash, all in one
// transaction. INVALID_DATA "Máy này đã có cửa hàng" once a shop exists. The
// caller holds the database lock.
Result<SetupOutcome> create_local_shop(DbConn& conn, const SetupInput& input);

// {"hasShop", "hasPin"} from LocalKV. The caller holds the database lock.
Result<Json> read_local_status(DbConn& conn);

// POST /local/setup: answers like a successful unlock.
Response setup_handler(const AppStatePtr& state, Request& req);
// GET /local/status: {"hasShop", "hasPin"}.
Response local_status_handler(const AppStatePtr& state, Request& req);

}  // namespace mirel

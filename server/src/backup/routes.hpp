#pragma once
// Backup, restore and reset: POST /local/backup, GET /local/files/{name},
// POST /local/restore, POST /local/reset, GET /local/resetSnapshot,
// POST /local/restoreResetSnapshot.
#include "http/router.hpp"

namespace mirel {

// The six routes, /local/restore with its body limit of kMaxRestoreBytes
// (1 TiB: the room on the disk bounds an upload first, restore_room.hpp).
RouteGroup backup_routes();

}  // namespace mirel

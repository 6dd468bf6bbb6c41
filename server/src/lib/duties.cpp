#include "lib/duties.hpp"

namespace mirel {

void media_cleanup_job(const AppStatePtr&) {}

void daily_backup_loop(const AppStatePtr&) {}

}  // namespace mirel

#pragma once
// Background duties of a running store.
#include "store/app_state.hpp"

namespace mirel {
// Deletes stored images that no record names any more (runs once at start).
void media_cleanup_job(const AppStatePtr& state);
// Takes an automatic backup at once and then once a day, for the whole run.
void daily_backup_loop(const AppStatePtr& state);
}  // namespace mirel

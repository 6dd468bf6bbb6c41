#pragma once
// Background duties of a running store.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "store/app_state.hpp"

namespace mirel {

// Number of automatic copies kept in the backups folder.
inline constexpr std::size_t kAutoBackupsKept = 7;

// Deletes stored images that no record names any more and that are older than
// a day (runs once at start). Prints the count when it deleted any.
void media_cleanup_job(const AppStatePtr& state);

// One automatic backup: a copy of the whole database, with the live key, into
// the backups folder as "auto-<local time>.db", then the oldest "auto-"
// entries are deleted so that seven remain. Gives the new copy's path, none
// when the state has no database path, or the error's text.
std::expected<std::optional<std::filesystem::path>, std::string> auto_backup_job(const AppStatePtr& state);

// Takes an automatic backup at once and then a day after each run ends, for
// the whole run of the process; never returns.
[[noreturn]] void daily_backup_loop(const AppStatePtr& state);

}  // namespace mirel

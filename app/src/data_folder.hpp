#pragma once
// The folders of the shell that hold what the shop showed: the per-user data
// folder with mirel.db (the server's default, $XDG_DATA_HOME/<application
// id>, else ~/.local/share/<application id>, or the one --data-dir names),
// and the web engine's own folders (its local storage, cookies and cache).
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace mirel::shell {

// The folder, created with every missing parent (an existing one is fine),
// and the database path inside it; the reason when the folder cannot be
// resolved or created (a file in the way, no access): "{folder} ({the
// system's text}): {the way out}" (data_folder_way_out, as the server's). The default folder is
// made 0700 and kept so; a `chosen` one gets 0700 where it is made and
// otherwise keeps its mode, as the server treats a --data-dir.
std::expected<std::filesystem::path, std::string> prepare_database_path(
    const std::optional<std::filesystem::path>& chosen = std::nullopt);

// Makes `top` a folder only its user may enter before the web engine writes
// into it: created 0700 when missing; when it exists with a bit for group or
// others (left by a build that did not keep it so), every folder below it
// gets 0700 and every file 0600 as well. The files the engine makes later are
// private by the process's umask (077, set first thing by the shell). The
// reason of the first step that failed.
std::expected<void, std::string> keep_private_tree(const std::filesystem::path& top);

}  // namespace mirel::shell

#pragma once
// The per-user data folder that holds mirel.db: the same folder the server
// takes by default ($XDG_DATA_HOME/<application id>, else
// ~/.local/share/<application id>).
#include <expected>
#include <filesystem>
#include <string>

namespace mirel::shell {

// The folder, created with every missing parent (an existing one is fine),
// and the database path inside it; the reason when the folder cannot be
// resolved or created (a file in the way, no access).
std::expected<std::filesystem::path, std::string> prepare_database_path();

}  // namespace mirel::shell

#pragma once
// Start-up of the store: the single-instance lock, a pending restore, the key
// from the credential store, conversion of a plain database, the encrypted
// open and the schema sync.
#include <expected>
#include <filesystem>
#include <string>

#include "store/app_state.hpp"

namespace mirel {

// The whole open: lock, pending restore, key, conversion, open, sync.
// The error is a text for the user.
std::expected<AppStatePtr, std::string> store_open(const std::filesystem::path& db_path);

}  // namespace mirel

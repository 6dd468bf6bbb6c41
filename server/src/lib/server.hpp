#pragma once
#include <filesystem>

namespace mirel {

inline constexpr int kDefaultPort = 5328;

// Binds 127.0.0.1:port, opens the store and serves the API (or the error
// mode) until the process ends. Returns only when binding or serving fails.
void run_server(const std::filesystem::path& db_path, int port = kDefaultPort);

}  // namespace mirel

#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mirel {

inline constexpr int kDefaultPort = 5328;

// What the start does once this process holds the port and no other
// process holds the data folder, before the store opens (the program
// writes its app key file there, so that a start that fails on the port or
// finds the folder held leaves the file of the server that runs alone).
// An error ends the start; its text is written to standard error.
using HeldStep = std::function<std::expected<void, std::string>()>;

// The way out of a data folder that cannot be made or used, for its user:
// the file standing in its place or above it to move, else the permission
// to give; another --data-dir either way. One sentence, ending with ".".
std::string data_folder_way_out(const std::filesystem::path& folder);

// Binds 127.0.0.1:port, takes the data folder's lock, runs `held`, opens
// the store and serves the API (or the error mode) until the process ends.
// Returns only when binding, `held` or serving fails:
// - a port that cannot be bound: "Server nội bộ lỗi: {}" naming the
//   address, the port and the system's reason (and, for a port in use, to
//   choose another --port or stop the server on it); nothing else is done;
// - a lock another process holds: the error mode of "Không mở được dữ
//   liệu: ..." is served, a second line names the data folder and says to
//   stop the other server or choose another --data-dir; `held` never runs;
// - a lock file that cannot be opened, or a data folder the program could
//   not make (`unusable_folder`, the system's text: the lock is then not
//   tried): `held` runs, then the error mode, its log line naming the
//   folder and the way out (a file in its place to move, or the permission
//   to give).
// Where it answers, once it does, is one line on standard output:
// "mirel-offline: http://127.0.0.1:{port}  (CSDL: {db_path})", every error
// mode's "mirel-offline (chế độ lỗi): http://127.0.0.1:{port}  (CSDL: {db_path})".
// With `stop_on_signals` (the program's own process), SIGINT and SIGTERM
// stop it cleanly (lib/clean_stop.hpp): the server ends its running
// requests, and an open store is closed with its log cut to nothing; the
// process then ends with status 0, the error mode's too. Call it before any
// thread starts.
void run_server(const std::filesystem::path& db_path, int port = kDefaultPort, const HeldStep& held = {},
                bool stop_on_signals = false, const std::optional<std::string>& unusable_folder = std::nullopt);

}  // namespace mirel

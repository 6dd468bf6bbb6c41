#include "lib/server.hpp"

#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "http/server.hpp"
#include "lib/clean_stop.hpp"
#include "lib/duties.hpp"
#include "lib/router_assembly.hpp"
#include "lib/startup.hpp"
#include "lib/test_hooks.hpp"
#include "store/open.hpp"
#include "store/checkpointer.hpp"
#include "base/log_line.hpp"

namespace mirel {

namespace {

// The allocator's settings for a process of many workers (glibc malloc):
// - a few arenas instead of one per core times eight, so memory freed by one
//   worker is found by the next instead of staying in a per-thread arena;
// - blocks of 1 MiB and more (request bodies, workbook parts, large answers)
//   mapped on their own and given back to the system when freed;
// - a fixed trim threshold, so the heap does not shrink and grow again (page
//   faults, sysmalloc) on every ordinary request, yet gives back what a long
//   report's groups held: four clients
//   reading the year's screens at once would otherwise keep each arena's
//   last groups on top of the next; a worker trims explicitly once a large
//   request's answer went out (http/door_answer.cpp).
// Fixed values also stop glibc from raising the map threshold after the
// first large block is freed, which would keep later large blocks on heaps.
void tune_allocator() {
  constexpr int kArenas = 4;
  constexpr int kMapThreshold = 1024 * 1024;
  constexpr int kTrimThreshold = 8 * 1024 * 1024;
  ::mallopt(M_ARENA_MAX, kArenas);
  ::mallopt(M_MMAP_THRESHOLD, kMapThreshold);
  ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

constexpr const char* kListenAddress = "127.0.0.1";

// The bytes of the data folder's disk that spooled request bodies leave
// free: the database and its log as they stand, as much again for a backup
// beside them, and room for them to grow meanwhile.
std::uint64_t store_disk_keep(const std::filesystem::path& db_path, const std::filesystem::path& log_path) {
  constexpr std::uint64_t kGrowth = 64ull * 1024 * 1024;
  std::error_code ec;
  const auto db = std::filesystem::file_size(db_path, ec);
  const std::uint64_t db_bytes = ec ? 0 : db;
  const auto log = std::filesystem::file_size(log_path, ec);
  const std::uint64_t log_bytes = ec ? 0 : log;
  return 2 * db_bytes + log_bytes + kGrowth;
}

// The reason inside "Server nội bộ lỗi: {}" for a port that cannot be bound.
std::string bind_failure_text(int port, const std::string& reason) {
  std::string text = "không mở được cổng " + std::string(kListenAddress) + ":" + std::to_string(port) + " (" + reason + ")";
  if (reason == std::generic_category().message(EADDRINUSE))
    text += "; cổng này đang được một chương trình khác dùng, có thể là một server Mirel khác: hãy chạy với --port "
            "khác, hoặc dừng server đó";
  return text;
}

// What serves the requests once the start has done: the open store's API,
// or the error mode.
enum class Serving { Store, ErrorMode };

// The one line on standard output that says where the server answers, once
// it does: "mirel-offline: http://127.0.0.1:{port}  (CSDL: {db_path})", the
// error mode named after "mirel-offline" (" (chế độ lỗi)"). scripts/run.sh
// reads it to offer a first request (the port taken, for --port 0 too; a
// mode named: its answers need no app key).
void write_serving_line(const HttpServer& server, const std::filesystem::path& db_path, Serving serving) {
  const std::string mode = serving == Serving::ErrorMode ? " (chế độ lỗi)" : "";
  write_log_line(stdout, "mirel-offline" + mode + ": http://" + std::string(kListenAddress) + ":" +
                             std::to_string(server.port()) + "  (CSDL: " + db_path.string() + ")");
}

// The error mode of a store that did not open, served from now on and
// given back. Its answers carry the message; the log line adds
// `log_detail` (empty: nothing). Then its serving line.
std::shared_ptr<const AppRouter> serve_error_mode(HttpServer& server, const std::filesystem::path& db_path,
                                                  const std::string& reason, const std::string& log_detail = {}) {
  std::string message = "Không mở được dữ liệu: " + reason;
  write_log_line(stderr, log_detail.empty() ? message : message + log_detail);
  std::shared_ptr<const AppRouter> app = build_error_mode_router(std::move(message));
  server.set_app(app);
  write_serving_line(server, db_path, Serving::ErrorMode);
  return app;
}

// The data folder, as the user should look for it.
std::string data_folder_text(const std::filesystem::path& db_path) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(db_path, ec).parent_path();
  return ec ? db_path.parent_path().string() : folder.string();
}

// The nearest existing path at or above `folder` when it is not a folder
// (a file where the data folder, or one of its parents, should be).
std::optional<std::filesystem::path> file_in_the_way(const std::filesystem::path& folder) {
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    std::error_code ec;
    const auto status = std::filesystem::status(at, ec);
    if (std::filesystem::exists(status)) {
      if (std::filesystem::is_directory(status)) return std::nullopt;
      return at;
    }
    if (at == at.parent_path()) break;
  }
  return std::nullopt;
}

// What the log adds to a data folder that could not be made or used (a
// file in its place, no permission, a read-only disk): the folder, and what
// to do about it.
std::string unopened_folder_detail(const std::filesystem::path& db_path) {
  const std::string folder = data_folder_text(db_path);
  return " (thư mục dữ liệu " + folder + "): " + data_folder_way_out(folder);
}

// The background duties of an open store, each on a thread of its own.
void start_duties(const AppStatePtr& state) {
  std::thread([state] { media_cleanup_job(state); }).detach();
  // snapshot_export; a build with the test hooks may hold the first copy.
  BackupCopy copy = automatic_backup_copy();
  std::thread([state, copy] { daily_backup_loop(state, copy); }).detach();
  std::thread([state] { planner_stats_loop(state); }).detach();
  std::thread([state] { side_checkpoint_loop(state); }).detach();
}

// The store's open with the server already listening on `serving`: while
// it runs (a first open after an upgrade builds kept tables for seconds)
// the opening router answers /healthCheck, then the unlock too once the
// tables stand (OpeningGate::open_early), and holds every other request,
// which then goes on to the API router, or to the error mode's when the
// open failed. Gives the open store, or null.
AppStatePtr open_store_serving(HttpServer& server, const std::filesystem::path& db_path, platform::FileLock lock,
                               StopSignals* signals, std::thread& serving, std::expected<void, std::string>& served) {
  auto gate = std::make_shared<OpeningGate>();
  // Requests that would wait at the gate wait at the front door instead,
  // with no worker (the opening router holds them), until it opens.
  gate->on_change([&server] { server.wake_held(); });
  server.set_app(build_opening_router(gate));
  serving = std::thread([&server, &served] { served = server.listen(); });
  AppStatePtr state;
  std::shared_ptr<const AppRouter> app;
  auto opened = store_open_tables(db_path, std::move(lock));
  std::shared_ptr<const AppRouter> api;
  if (opened) {
    // The unlock reads no more than the tables; the open's rest builds on
    // a connection of its own meanwhile.
    api = build_app_router(*opened);
    gate->open_early(api);
    if (auto built = finish_store_open(**opened); !built) opened = std::unexpected(built.error());
  }
  if (!opened) {
    app = serve_error_mode(server, db_path, opened.error());
  } else {
    state = *opened;
    if (signals) signals->watch_store(state);  // before any long read reaches the store
    // Reads held at the door while a swap of the data owns the files go on
    // when it lets go (run_server unhooks this before the server ends).
    state->data_files_mutex.on_owner_gone([&server] { server.wake_held(); });
    start_duties(state);
    write_serving_line(server, db_path, Serving::Store);
    app = std::move(api);
    server.set_app(app);
  }
  gate->open(std::move(app));
  return state;
}

}  // namespace

std::string data_folder_way_out(const std::filesystem::path& folder) {
  if (auto file = file_in_the_way(folder))
    return file->string() + " là một file, không phải thư mục: hãy dời file đó đi, hoặc chạy với --data-dir khác.";
  return "hãy cho người dùng này quyền đọc và ghi thư mục đó, hoặc chạy với --data-dir khác.";
}

void run_server(const std::filesystem::path& db_path, int port, const HeldStep& held, bool stop_on_signals,
                const std::optional<std::string>& unusable_folder) {
  // Before any thread starts, so that the watcher alone takes the signals.
  std::optional<StopSignals> signals;
  if (stop_on_signals) signals.emplace();
  tune_allocator();
  read_test_hooks();
  HttpServer server;
  // Large bodies wait for their worker beside the shop's own files (0700),
  // on its disk, not in a temporary folder that may be memory; all of them
  // together leave free what the store needs there.
  server.set_spool_dir(db_path.parent_path(), [db_path, log_path = std::filesystem::path(db_path.string() + "-wal")] {
    return store_disk_keep(db_path, log_path);
  });
  server.set_read_unrouted_bodies(request_log_enabled());
  if (signals) signals->watch(server);
  // The ends, in this order: the watcher lets go of the server (this guard,
  // made after the server, ends before it), then the server, then the
  // watcher's thread (`signals`, made first). So a signal that comes while
  // run_server returns never reaches a server that has ended.
  struct ServerUnwatch {
    StopSignals* signals;
    ~ServerUnwatch() {
      if (signals) signals->unwatch_server();
    }
  } unwatch_at_end{signals ? &*signals : nullptr};
  if (auto bound = server.bind(kListenAddress, port); !bound) {
    write_log_line(stderr, "Server nội bộ lỗi: " + bind_failure_text(port, bound.error()));
    return;
  }
  AppStatePtr state;  // the open store, once it opened
  std::thread serving;  // the listen, when it began before the open
  std::expected<void, std::string> served;
  auto lock = !unusable_folder ? lock_data_folder(db_path)
                               : std::expected<platform::FileLock, DataLockRefusal>(
                                     std::unexpect, DataLockRefusal{*unusable_folder});
  // `held` runs unless another server holds the folder (its key file is
  // that server's): a folder that cannot be used is no other server's.
  if (!lock && lock.error().busy) {
    serve_error_mode(server, db_path, lock.error().text);
    write_log_line(stderr, "Thư mục dữ liệu " + data_folder_text(db_path) +
                               " đang được một server Mirel khác dùng: hãy dừng server đó, hoặc chạy với --data-dir khác.");
  } else if (auto done = held ? held() : std::expected<void, std::string>(); !done) {
    write_log_line(stderr, done.error());
    return;
  } else if (!lock) {
    serve_error_mode(server, db_path, lock.error().text, unopened_folder_detail(db_path));
  } else {
    state = open_store_serving(server, db_path, std::move(*lock), signals ? &*signals : nullptr, serving, served);
  }
  if (serving.joinable())
    serving.join();
  else
    served = server.listen();
  if (state) state->data_files_mutex.on_owner_gone(nullptr);
  if (!served) write_log_line(stderr, "Server nội bộ lỗi: " + served.error());
  if (signals && signals->stopped()) {
    if (state) close_store_and_exit(state);
    // The error mode holds no store: its stop is as clean, status 0 too.
    std::fflush(nullptr);
    std::_Exit(0);
  }
}

}  // namespace mirel

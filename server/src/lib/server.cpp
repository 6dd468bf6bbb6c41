#include "lib/server.hpp"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "http/server.hpp"
#include "lib/duties.hpp"
#include "lib/router_assembly.hpp"
#include "lib/startup.hpp"
#include "lib/test_hooks.hpp"
#include "store/open.hpp"
#include "store/snapshot_checkpoint.hpp"
#include "base/log_line.hpp"

namespace mirel {

namespace {

// The allocator's settings for a process of many workers (glibc malloc):
// - a few arenas instead of one per core times eight, so memory freed by one
//   worker is found by the next instead of staying in a per-thread arena;
// - blocks of 1 MiB and more (request bodies, workbook parts, large answers)
//   mapped on their own and given back to the system when freed;
// - a fixed trim threshold, so the heap does not shrink and grow again (page
//   faults, sysmalloc) on every ordinary request; the HTTP loop trims
//   explicitly after a large request (http/server.cpp).
// Fixed values also stop glibc from raising the map threshold after the
// first large block is freed, which would keep later large blocks on heaps.
void tune_allocator() {
  constexpr int kArenas = 4;
  constexpr int kMapThreshold = 1024 * 1024;
  constexpr int kTrimThreshold = 32 * 1024 * 1024;
  ::mallopt(M_ARENA_MAX, kArenas);
  ::mallopt(M_MMAP_THRESHOLD, kMapThreshold);
  ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

}  // namespace

void run_server(const std::filesystem::path& db_path, int port) {
  tune_allocator();
  read_test_hooks();
  HttpServer server;
  if (auto bound = server.bind("127.0.0.1", port); !bound) {
    write_log_line(stderr, "Server nội bộ lỗi: " + bound.error());
    return;
  }
  auto opened = store_open(db_path);
  if (!opened) {
    std::string message = "Không mở được dữ liệu: " + opened.error();
    write_log_line(stderr, message);
    server.set_app(build_error_mode_router(std::move(message)));
  } else {
    AppStatePtr state = *opened;
    std::thread([state] { media_cleanup_job(state); }).detach();
    BackupCopy copy = snapshot_export;
    // The test harness holds the first copy open to watch requests go on.
    if (const char* hold = std::getenv("MIREL_TEST_BACKUP_HOLD"); hold && *hold) copy = held_backup_copy(hold);
    std::thread([state, copy] { daily_backup_loop(state, copy); }).detach();
    std::thread([state] { planner_stats_loop(state); }).detach();
    std::thread([state] { side_checkpoint_loop(state); }).detach();
    write_log_line(stdout, "mirel-offline: http://127.0.0.1:" + std::to_string(server.port()) + "  (CSDL: " +
                           db_path.string() + ")");
    server.set_app(build_app_router(state));
  }
  if (auto served = server.listen(); !served) write_log_line(stderr, "Server nội bộ lỗi: " + served.error());
}

}  // namespace mirel

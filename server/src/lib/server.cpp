#include "lib/server.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "http/server.hpp"
#include "lib/duties.hpp"
#include "lib/router_assembly.hpp"
#include "lib/startup.hpp"
#include "lib/test_hooks.hpp"
#include "store/open.hpp"
#include "base/log_line.hpp"

namespace mirel {

void run_server(const std::filesystem::path& db_path, int port) {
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
    write_log_line(stdout, "mirel-offline: http://127.0.0.1:" + std::to_string(server.port()) + "  (CSDL: " +
                           db_path.string() + ")");
    server.set_app(build_app_router(state));
  }
  if (auto served = server.listen(); !served) write_log_line(stderr, "Server nội bộ lỗi: " + served.error());
}

}  // namespace mirel

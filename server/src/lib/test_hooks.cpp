// The test hooks (test_hooks.hpp), compiled only into a build configured
// with -DMIREL_TEST_HOOKS=ON.
#include "lib/test_hooks.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "backup/restore_room.hpp"
#include "backup/zip_writer.hpp"
#include "base/test_hook.hpp"
#include "lib/clean_stop.hpp"
#include "lock/throttle.hpp"
#include "store/request_waits.hpp"
#include "store/checkpointer.hpp"
#include "store/database_copy.hpp"
#include "store/open.hpp"
#include "text/time.hpp"

namespace mirel {

namespace fs = std::filesystem;

namespace {

// The variable's value when it is a whole number in range.
std::optional<std::int64_t> whole_number_env(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text, &end, 10);
  if (*end != '\0' || errno == ERANGE) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// The file the variable names, when it names one.
std::optional<fs::path> hold_file_env(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return std::nullopt;
  return fs::path(text);
}

// Creates "<hold_file>.held", then waits while `hold_file` exists (two
// minutes at most, and no longer once a stop has begun).
void wait_while_held(const fs::path& hold_file) {
  std::FILE* marker = std::fopen(path_with_suffix(hold_file, ".held").c_str(), "w");
  if (marker) std::fclose(marker);
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (path_exists(hold_file) && !stop_signal_came() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// A hook that waits while the variable's file exists, or none.
std::optional<std::function<void()>> held_hook(const char* name) {
  auto hold = hold_file_env(name);
  if (!hold) return std::nullopt;
  return [path = std::move(*hold)] { wait_while_held(path); };
}

}  // namespace

void read_test_hooks() {
  if (auto now = whole_number_env("MIREL_TEST_NOW_MS")) set_test_clock(*now);
  if (auto lockout = whole_number_env("MIREL_TEST_UNLOCK_LOCKOUT_MS"); lockout && *lockout >= 0)
    set_pin_lockout_duration(std::chrono::milliseconds(*lockout));
  // MIREL_TEST_WAIT_BOUND_MS: every wait of a request (store/request_waits.hpp) bounded so.
  if (auto ms = whole_number_env("MIREL_TEST_WAIT_BOUND_MS"); ms && *ms > 0 && *ms <= 30'000)
    set_longest_request_wait(std::chrono::milliseconds(*ms));
  if (auto mib = whole_number_env("MIREL_TEST_LOG_RESTART_MIB"); mib && *mib > 0 && *mib < (1 << 30))
    set_log_restart_bytes(static_cast<std::uintmax_t>(*mib) << 20);
  if (auto bytes = whole_number_env("MIREL_TEST_ZIP64_BOUND"); bytes && *bytes > 0)
    set_zip64_bound_for_test(static_cast<std::uint64_t>(*bytes));
  if (auto bytes = whole_number_env("MIREL_TEST_FREE_ROOM_BYTES"); bytes && *bytes >= 0)
    set_free_room_for_test(static_cast<std::uint64_t>(*bytes));
  if (auto hook = held_hook("MIREL_TEST_PRICE_UPDATE_HOLD")) set_test_hook(TestHook::PriceUpdateRead, std::move(*hook));
  if (auto hook = held_hook("MIREL_TEST_PRODUCT_IMPORT_HOLD")) set_test_hook(TestHook::ProductImportStart, std::move(*hook));
  if (auto hook = held_hook("MIREL_TEST_BACKUP_COPY_HOLD")) set_test_hook(TestHook::BackupCopy, std::move(*hook));
  if (auto hook = held_hook("MIREL_TEST_BACKUP_WRITE_HOLD")) set_test_hook(TestHook::BackupWrite, std::move(*hook));
  if (auto hook = held_hook("MIREL_TEST_SNAPSHOT_READ_HOLD"))
    set_test_hook(TestHook::SnapshotRead, std::move(*hook));
  else if (auto ms = whole_number_env("MIREL_TEST_SNAPSHOT_READ_MS"); ms && *ms > 0 && *ms < 60'000)
    set_test_hook(TestHook::SnapshotRead, [ms = std::chrono::milliseconds(*ms)] { std::this_thread::sleep_for(ms); });
  if (auto hook = held_hook("MIREL_TEST_RESTORE_COPY_HOLD")) set_test_hook(TestHook::RestoreCopy, std::move(*hook));
  if (auto hook = held_hook("MIREL_TEST_RESTORE_SWAP_HOLD")) set_test_hook(TestHook::RestoreSwap, std::move(*hook));
  if (auto hook = held_hook("MIREL_TEST_KEPT_BUILD_HOLD")) set_test_hook(TestHook::KeptTableBuild, std::move(*hook));
}

BackupCopy automatic_backup_copy() {
  auto hold = hold_file_env("MIREL_TEST_BACKUP_HOLD");
  if (!hold) return snapshot_export;
  return [hold_file = std::move(*hold)](DbConn& conn, const fs::path& target,
                                        const std::optional<std::string>& key) -> Status {
    // The wait holds a snapshot, as a copy of a large shop does for minutes.
    if (auto held = conn.exec("BEGIN; SELECT count(*) FROM sqlite_master;"); !held) return held;
    wait_while_held(hold_file);
    if (auto ended = conn.exec("ROLLBACK"); !ended) return ended;
    return snapshot_export(conn, target, key);
  };
}

}  // namespace mirel

#include "lib/test_hooks.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "backup/backup_file.hpp"
#include "backup/restore_swap.hpp"
#include "lib/duties.hpp"
#include "lock/throttle.hpp"
#include "modules/excel_import/price_update.hpp"
#include "store/derived_structures.hpp"
#include "store/read_snapshot.hpp"
#include "store/snapshot_checkpoint.hpp"
#include "text/time.hpp"

namespace mirel {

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

}  // namespace

void read_test_hooks() {
  if (auto now = whole_number_env("MIREL_TEST_NOW_MS")) set_test_clock(*now);
  if (auto lockout = whole_number_env("MIREL_TEST_UNLOCK_LOCKOUT_MS"); lockout && *lockout >= 0)
    set_pin_lockout_duration(std::chrono::milliseconds(*lockout));
  if (auto mib = whole_number_env("MIREL_TEST_LOG_RESTART_MIB"); mib && *mib > 0 && *mib < (1 << 30))
    set_log_restart_bytes(static_cast<std::uintmax_t>(*mib) << 20);
  if (const char* hold = std::getenv("MIREL_TEST_PRICE_UPDATE_HOLD"); hold && *hold)
    set_price_update_read_hook([path = std::filesystem::path(hold)] { wait_while_held(path); });
  if (const char* hold = std::getenv("MIREL_TEST_BACKUP_COPY_HOLD"); hold && *hold)
    set_backup_copy_hook([path = std::filesystem::path(hold)] { wait_while_held(path); });
  if (const char* hold = std::getenv("MIREL_TEST_BACKUP_WRITE_HOLD"); hold && *hold)
    set_backup_write_hook([path = std::filesystem::path(hold)] { wait_while_held(path); });
  if (const char* hold = std::getenv("MIREL_TEST_SNAPSHOT_READ_HOLD"); hold && *hold)
    set_snapshot_read_hook([path = std::filesystem::path(hold)] { wait_while_held(path); });
  if (const char* hold = std::getenv("MIREL_TEST_RESTORE_COPY_HOLD"); hold && *hold)
    set_restore_copy_hook([path = std::filesystem::path(hold)] { wait_while_held(path); });
  if (const char* hold = std::getenv("MIREL_TEST_KEPT_BUILD_HOLD"); hold && *hold)
    set_kept_table_build_hook([path = std::filesystem::path(hold)] { wait_while_held(path); });
}

}  // namespace mirel

#include "backup/restore_room.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <string>

#include "base/test_hook.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {
constexpr std::uint64_t kMB = 1000000;
constexpr std::uint64_t kNoCap = UINT64_MAX;
MIREL_TEST_SETTING(std::uint64_t, free_room_cap, kNoCap);
}  // namespace

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

std::uint64_t free_room(const fs::path& folder) {
  fs::path at = folder;
  std::error_code ec;
  while (!at.empty() && !fs::exists(at, ec) && at != at.parent_path()) at = at.parent_path();
  struct statvfs vfs {};
  if (at.empty() || ::statvfs(at.c_str(), &vfs) != 0) return 0;
  const std::uint64_t room = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return std::min(room, free_room_cap.load());
}

namespace {
// The most room a restore of an upload of `upload_bytes` needs beyond what
// is on the disk once the upload is there, the live database being
// `live_db_bytes` (its safety copy): two files of the upload's size, or one
// and the safety copy, and the margin.
std::uint64_t restore_room_needed(std::uint64_t upload_bytes, std::uint64_t live_db_bytes) {
  const std::uint64_t two_uploads = saturating_add(upload_bytes, upload_bytes);
  const std::uint64_t upload_and_copy = saturating_add(upload_bytes, live_db_bytes);
  return saturating_add(std::max(two_uploads, upload_and_copy), kRestoreRoomMargin);
}
}  // namespace

std::uint64_t restore_room_before_upload(std::uint64_t upload_bytes, std::uint64_t live_db_bytes) {
  return saturating_add(upload_bytes, restore_room_needed(upload_bytes, live_db_bytes));
}

std::uint64_t largest_received_upload(std::uint64_t free, std::uint64_t live_db_bytes) {
  if (free <= saturating_add(live_db_bytes, kRestoreRoomMargin)) return 0;
  const std::uint64_t spare = free - kRestoreRoomMargin;
  // The inverse of restore_room_before_upload: three uploads, or two and
  // the safety copy.
  return std::min(spare / 3, (spare - live_db_bytes) / 2);
}

Status check_restore_room(std::uint64_t needed, std::uint64_t free) {
  if (needed <= free) return {};
  const std::uint64_t missing_mb = (needed - free) / kMB + ((needed - free) % kMB != 0);
  return fail(make_invalid_data_error("Không đủ dung lượng ổ đĩa để khôi phục: cần thêm khoảng " +
                                      std::to_string(missing_mb) + " MB"));
}

#ifdef MIREL_TEST_HOOKS
void set_free_room_for_test(std::optional<std::uint64_t> bytes) { free_room_cap.store(bytes.value_or(kNoCap)); }
#endif

}  // namespace mirel

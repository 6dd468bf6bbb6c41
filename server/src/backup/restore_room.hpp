#pragma once
// The room a restore needs on the disk, known before it writes anything.
// A restore holds at once at most two files of the backup's size (the
// upload and its decrypted archive, then the archive and what it extracts,
// then the extracted database and its re-encrypted copy), and at the swap
// the staged data beside the safety copy of the live database; all that
// time the front door keeps its own received copy of the upload. So the
// upload is bounded by the room on the disk, not by a fixed size.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/api_error.hpp"

namespace mirel {

// The ceiling of what a restore takes whatever the room: the upload, its
// decrypted archive and the sum of the entries' declared sizes (1 TiB).
inline constexpr std::uint64_t kMaxRestoreBytes = 1ull << 40;
inline constexpr std::uint64_t kMaxRestoreEntries = 100000;
// Room kept free beside the estimate (the write-ahead log's growth, the
// file system's own blocks).
inline constexpr std::uint64_t kRestoreRoomMargin = 64ull << 20;

// The bytes free to this process on the file system of `folder` (its
// nearest existing parent when it does not exist yet); 0 when unknown.
std::uint64_t free_room(const std::filesystem::path& folder);

// a + b, or the largest value where the sum would not fit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

// The rule a restore is held to, on the room free before its upload came:
// the upload itself (the front door keeps its received copy until the
// request ends) and what the restore then makes beside it, that is three
// files of the upload's size, or two and the live database's, and the
// margin. The front door's
// read room and the handler's check both use it, so a refusal names what the
// same rule misses and an upload it lets through fits.
std::uint64_t restore_room_before_upload(std::uint64_t upload_bytes, std::uint64_t live_db_bytes);
// The largest upload that restore_room_before_upload fits in `free` bytes:
// the front door's read room (0: none does).
std::uint64_t largest_received_upload(std::uint64_t free, std::uint64_t live_db_bytes);

// Refuses, when `needed` bytes are more than `free`: INVALID_DATA
// "Không đủ dung lượng ổ đĩa để khôi phục: cần thêm khoảng {N} MB", N the
// missing megabytes (1,000,000 bytes, as the text says and as file managers
// count them) rounded up.
Status check_restore_room(std::uint64_t needed, std::uint64_t free);

#ifdef MIREL_TEST_HOOKS
// Caps what free_room gives at `bytes` (none: the disk's own figure), so
// that tests refuse a restore for want of room; meant for start-up.
void set_free_room_for_test(std::optional<std::uint64_t> bytes);
#endif

}  // namespace mirel

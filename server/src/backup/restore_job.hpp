#pragma once
// Restore from an uploaded backup: a header-line backup (opened with the
// installation's backup key), a raw age file (opened with the backup
// password) or a plain zip. The upload is a file; it is decrypted chunk by
// chunk into the staging folder and its entries are extracted from there
// in blocks, so a restore holds a few blocks of memory whatever the
// backup's size (an archive of any size, ZIP64 included). Every check runs
// on the staging folder before apply_restore swaps the data in.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "backup/restore_room.hpp"
#include "base/api_error.hpp"
#include "store/app_state.hpp"

namespace mirel {

// The backup password from its header text (UTF-8 bytes as hex digits of
// either case; empty: no password). Refuses more than 2,048 characters
// ("Mật khẩu sao lưu quá dài") and an odd length, a non-hex character or
// bytes that are not UTF-8 ("Mật khẩu sao lưu không hợp lệ").
Result<SecretText> decode_backup_password(std::string_view hex);

// Decrypts and checks the upload file, stages its database (re-encrypted
// with the live key as "ready.db") and images, and swaps them in with the
// label "truoc-khoi-phuc". Refusals are INVALID_DATA with the message of
// each check (an entry that inflates beyond its declared size, or declared
// sizes over kMaxRestoreBytes: "Dữ liệu giải nén quá lớn"; entries that
// cannot be extracted into the room on the disk: check_restore_room's
// text, before any entry is written); database errors of the staged data
// and file errors keep their kind. Takes no lock until apply_restore. The
// upload file goes once it is decrypted (a plain zip once it is extracted)
// and the decrypted archive as soon as it is extracted, so no more than two
// files of the backup's size are on the disk at once (restore_room.hpp);
// the staging folder is removed afterwards unless a failed swap left the
// replaced data in it; the key text is wiped.
Status restore_job(AppState& state, const std::filesystem::path& db_path, const std::filesystem::path& upload,
                   std::string_view password);
// The same for an upload held in memory: written to a file of the exports
// folder first.
Status restore_job(AppState& state, const std::filesystem::path& db_path, std::span<const std::uint8_t> upload,
                   std::string_view password);

}  // namespace mirel

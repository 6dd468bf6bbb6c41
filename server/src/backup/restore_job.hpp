#pragma once
// Restore from an uploaded backup: a header-line backup (opened with the
// installation's backup key), a raw age file (opened with the backup
// password) or a plain zip. The upload is a file; it is decrypted chunk by
// chunk into the staging folder and its entries are extracted from there
// in blocks, so a restore holds a few blocks of memory whatever the
// backup's size. Every check runs on the staging folder before
// apply_restore swaps the data in.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/api_error.hpp"
#include "store/app_state.hpp"

namespace mirel {

inline constexpr std::uint64_t kMaxRestoreBytes = 2147483648ull;  // 2 GiB
inline constexpr std::uint64_t kMaxRestoreEntries = 100000;

// The backup password from its header text (UTF-8 bytes as hex digits of
// either case; empty: no password). Refuses more than 2,048 characters
// ("Mật khẩu sao lưu quá dài") and an odd length, a non-hex character or
// bytes that are not UTF-8 ("Mật khẩu sao lưu không hợp lệ").
Result<SecretText> decode_backup_password(std::string_view hex);

// Decrypts and checks the upload file, stages its database (re-encrypted
// with the live key as "ready.db") and images, and swaps them in with the
// label "truoc-khoi-phuc". Refusals are INVALID_DATA with the message of
// each check (an entry that inflates beyond its declared size: "Dữ liệu giải
// nén quá lớn"); database errors of the staged data and file errors keep
// their kind. Takes no lock until apply_restore. The decrypted archive goes
// as soon as it is extracted; the staging folder is removed afterwards
// unless a failed swap left the replaced data in it; the key text is wiped.
// The upload file stays (the caller's).
Status restore_job(AppState& state, const std::filesystem::path& db_path, const std::filesystem::path& upload,
                   std::string_view password);
// The same for an upload held in memory: written to a file of the exports
// folder first, removed afterwards.
Status restore_job(AppState& state, const std::filesystem::path& db_path, std::span<const std::uint8_t> upload,
                   std::string_view password);

}  // namespace mirel

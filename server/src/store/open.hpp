#pragma once
// Opening the encrypted store.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "store/db.hpp"

namespace mirel {

// The size a write-ahead log file is cut back to once the log has started
// over from its beginning: a log that once grew large does not keep its
// file. Below it the file is kept and written over. It is the
// journal_size_limit of every connection opened here, under which SQLite
// cuts the file inside the commit that starts the log over; the live
// connection's is lifted while the store's checkpointer runs, which cuts
// the file in steps between requests instead (store/checkpointer.hpp).
inline constexpr std::int64_t kLogSizeLimitBytes = 64 << 20;

// Opens the database file; with a key (64 hex digits) it is unlocked with
// SQLCipher's raw-key form. The first read proves the key.
Result<DbConn> open_encrypted(const std::filesystem::path& path, const std::optional<std::string>& key);
// x'<key>' for a key of exactly 64 hex digits, else "Khóa mã hóa dữ liệu không hợp lệ".
std::expected<std::string, std::string> format_raw_key_literal(const std::string& key);
// True when the file starts with "SQLite format 3\0".
std::expected<bool, std::string> is_plain_sqlite_file(const std::filesystem::path& path);
std::filesystem::path path_with_suffix(const std::filesystem::path& path, std::string_view suffix);
// 64 lower-case hex digits from 32 random bytes.
std::string random_hex_key();
// Lower-case hex of SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);
// True for exactly 64 hex digits (a raw database key).
bool is_hex64(std::string_view key);
// Lower-case hex of `bytes` random bytes.
std::string random_hex(std::size_t bytes);
// True when anything (even a dangling link) stands at the path.
bool path_exists(const std::filesystem::path& path);
// The database's own text of a Db error, else the error's text.
std::string db_text(const ApiError& e);

}  // namespace mirel

#pragma once
// Opening the encrypted store.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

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

// The whole open: lock, pending restore, key, conversion, open, sync.
// The error is a text for the user.
std::expected<AppStatePtr, std::string> store_open(const std::filesystem::path& db_path);

}  // namespace mirel

#include "store/checkpoint_pass.hpp"

#include <filesystem>
#include <system_error>

#include "store/open.hpp"

namespace mirel {

std::optional<LogFrames> checkpoint_pass(sqlite3* conn, const char* schema, int mode) {
  LogFrames frames;
  const int rc = sqlite3_wal_checkpoint_v2(conn, schema, mode, &frames.log, &frames.copied);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY) return std::nullopt;
  return frames;
}

std::uintmax_t log_bytes(int frames, int page_size) {
  constexpr std::uintmax_t kHeader = 32, kFrameHeader = 24;
  return frames <= 0 ? 0 : kHeader + std::uintmax_t(frames) * (std::uintmax_t(page_size) + kFrameHeader);
}

std::uintmax_t log_file_size(const AppState& state) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path_with_suffix(*state.db_path, "-wal"), ec);
  return ec ? 0 : size;
}

bool sync_store_file(DbConn& conn, StoreFile which) {
  sqlite3_file* file = nullptr;
  const int op = which == StoreFile::Log ? SQLITE_FCNTL_JOURNAL_POINTER : SQLITE_FCNTL_FILE_POINTER;
  if (sqlite3_file_control(conn.raw(), "main", op, &file) != SQLITE_OK || !file || !file->pMethods) return false;
  return file->pMethods->xSync(file, SQLITE_SYNC_NORMAL) == SQLITE_OK;
}

bool begin_log_read(DbConn& conn) {
  if (!conn.exec("BEGIN")) return false;
  if (conn.query_int("SELECT count(*) FROM sqlite_master")) return true;
  (void)conn.exec("ROLLBACK");
  return false;
}

}  // namespace mirel

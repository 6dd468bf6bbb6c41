#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "backup/snapshot.hpp"
#include "lib/duties.hpp"
#include "platform/file_removal.hpp"
#include "store/long_reads.hpp"
#include "store/open.hpp"
#include "store/database_copy.hpp"
#include "store/side_reader.hpp"
#include "base/log_line.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {

constexpr auto kBackupPeriod = std::chrono::seconds(86400);
constexpr std::string_view kJournalSuffix = "-journal";

// Local time as "%Y%m%d-%H%M%S-" followed by nine digits of nanoseconds.
std::string local_backup_stamp() {
  auto now = std::chrono::system_clock::now();
  auto since = now.time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
  std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return fmt::format("{}-{:09}", buf, nanos);
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  (void)platform::remove_file_in_steps(path, ec);
}

// Removes a copy and the files the database library may have left beside it.
void remove_copy(const fs::path& copy) {
  remove_quietly(copy);
  for (std::string_view suffix : {kJournalSuffix, std::string_view("-wal"), std::string_view("-shm")})
    remove_quietly(path_with_suffix(copy, suffix));
}

// Copies that an earlier run left part way: anything under the partial
// prefix, and an "auto-" copy with a journal beside it (written in place by
// an older version and never finished).
void remove_unfinished_copies(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> unfinished;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(kPartialBackupPrefix)) {
      unfinished.push_back(it->path());
    } else if (name.starts_with("auto-") && name.ends_with(kJournalSuffix)) {
      unfinished.push_back(it->path());
      unfinished.push_back(folder / name.substr(0, name.size() - kJournalSuffix.size()));
    }
  }
  for (const auto& path : unfinished) remove_quietly(path);
}

Status flush_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(ApiError::db(DbError{SQLITE_IOERR, std::strerror(errno)}));
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) return fail(ApiError::db(DbError{SQLITE_IOERR, std::strerror(errno)}));
  return {};
}

// True when the database holds a shop (a Shops row).
Result<bool> holds_a_shop(DbConn& conn) {
  auto table = conn.query_int("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'Shops'");
  if (!table) return fail(table.error());
  if (table->value_or(0) == 0) return false;
  auto any = conn.query_int("SELECT EXISTS (SELECT 1 FROM \"Shops\")");
  if (!any) return fail(any.error());
  return any->value_or(0) != 0;
}

// The copy itself, on the connection with_copy_connection gives. Gives
// false when the database holds no shop (nothing written).
Result<bool> write_copy(AppState& state, const fs::path& target, const BackupCopy& copy) {
  bool written = false;
  auto files = share_data_files(state);  // no swap of the data while the copy runs
  auto outcome = with_copy_connection(state, [&](DbConn& conn, const std::optional<std::string>& key) -> Status {
    LongRead reading(state.long_reads, conn);  // a stop ends the copy, and with it the snapshot it holds
    if (state.long_reads.stop_begun()) return fail(stop_interrupted_error());
    auto shop = holds_a_shop(conn);
    if (!shop) return fail(shop.error());
    if (!*shop) return {};
    if (auto r = copy(conn, target, key); !r) return r;
    written = true;
    return {};
  });
  if (!outcome) return fail(outcome.error());
  return written;
}

// Deletes the oldest "auto-" entries so that kAutoBackupsKept remain.
std::expected<void, std::string> rotate_copies(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator listing(folder, ec);
  if (ec) return std::unexpected(ec.message());
  std::vector<fs::path> copies;
  while (auto entry = next_auto_backup_entry(listing)) copies.push_back(std::move(*entry));
  std::sort(copies.begin(), copies.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  for (std::size_t i = 0; i + kAutoBackupsKept < copies.size(); ++i)
    remove_quietly(copies[i]);  // a copy that will not go still counts as gone
  return {};
}

}  // namespace

std::expected<std::optional<fs::path>, std::string> auto_backup_job(const AppStatePtr& state, const BackupCopy& copy) {
  if (!state->db_path) return std::optional<fs::path>();
  auto made = make_backup_folder(*state->db_path);
  if (!made) return std::unexpected(made.error());
  const fs::path folder = *made;
  remove_unfinished_copies(folder);

  const std::string stamp = local_backup_stamp();
  const fs::path partial = folder / (std::string(kPartialBackupPrefix) + stamp + ".db");
  const fs::path target = folder / ("auto-" + stamp + ".db");
  auto written = write_copy(*state, partial, copy);
  if (!written || !*written) remove_copy(partial);
  if (!written) return std::unexpected(written.error().text());
  if (!*written) return std::optional<fs::path>();
  if (auto made_private = make_copy_private(partial); !made_private) {
    remove_copy(partial);
    return std::unexpected(made_private.error());
  }
  if (path_exists(target)) {
    remove_copy(partial);
    return std::unexpected(std::string("File sao lưu đích đã tồn tại"));
  }
  std::error_code ec;
  fs::rename(partial, target, ec);
  if (ec) {
    remove_copy(partial);
    return std::unexpected(ec.message());
  }
  remove_copy(partial);  // the journal and log files of the copy, if any
  if (auto r = flush_folder(folder); !r) return std::unexpected(r.error().text());

  if (auto r = rotate_copies(folder); !r) return std::unexpected(r.error());
  return std::optional<fs::path>(target);
}

void daily_backup_loop(const AppStatePtr& state, BackupCopy copy) {
  for (;;) {
    try {
      auto outcome = auto_backup_job(state, copy);
      // A copy the stop ended is no fault of the backup: nothing to say.
      if (!outcome) {
        if (!state->long_reads.stop_begun()) write_log_line(stderr, "Sao lưu tự động lỗi: " + outcome.error());
      } else if (*outcome) {
        write_log_line(stdout, "Đã sao lưu tự động: " + (*outcome)->string());
      }
    } catch (...) {
      // A run that ends abnormally is dropped; the next one comes a day later.
    }
    std::this_thread::sleep_for(kBackupPeriod);
  }
}

}  // namespace mirel

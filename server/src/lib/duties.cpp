#include "lib/duties.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "backup/snapshot.hpp"
#include "store/snapshot.hpp"
#include "media/media_names.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {

void write_line(std::FILE* stream, const std::string& text) {
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

constexpr std::string_view kMediaMarker = "/media/";
constexpr auto kImageMinAge = std::chrono::seconds(86400);
constexpr auto kBackupPeriod = std::chrono::seconds(86400);

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
}

// Adds every well-formed image name that follows "/media/" in the text.
void collect_media_names(std::string_view text, std::unordered_set<std::string>& names) {
  std::size_t at = text.find(kMediaMarker);
  while (at != std::string_view::npos) {
    std::size_t begin = at + kMediaMarker.size();
    std::size_t end = begin;
    while (end < text.size() && is_name_char(text[end])) ++end;
    std::string_view name = text.substr(begin, end - begin);
    if (check_media_file_name(name)) names.emplace(name);
    at = text.find(kMediaMarker, begin);
  }
}

// Every image name still mentioned in any column of any table.
Result<std::unordered_set<std::string>> referenced_media_names(DbConn& conn) {
  std::vector<std::pair<std::string, std::string>> columns;
  {
    auto st = conn.prepare_uncached(
        "SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table'");
    if (!st) return fail(st.error());
    for (;;) {
      auto row = st->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      columns.emplace_back(st->text(0), st->text(1));
    }
  }
  std::unordered_set<std::string> names;
  for (const auto& [table, column] : columns) {
    std::string col = quote_identifier(column);
    auto st = conn.prepare_uncached("SELECT " + col + " FROM " + quote_identifier(table) + " WHERE " + col +
                                    " LIKE '%/media/%'");
    if (!st) return fail(st.error());
    for (;;) {
      auto row = st->step();
      if (!row || !*row) break;  // a failing column ends that column only
      if (st->column_type(0) != SQLITE_TEXT) continue;
      collect_media_names(st->text_view(0), names);
    }
  }
  return names;
}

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

}  // namespace

void media_cleanup_job(const AppStatePtr& state) {
  std::unordered_set<std::string> referenced;
  {
    auto db = lock_database(*state);
    auto names = referenced_media_names(db.conn());
    if (!names) {
      write_line(stderr, "Dọn ảnh lỗi: " + names.error().text());
      return;
    }
    referenced = std::move(*names);
  }

  std::error_code ec;
  fs::directory_iterator it(state->images_dir, ec);
  if (ec) return;
  const auto now = fs::file_time_type::clock::now();
  std::size_t deleted = 0;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path path = it->path();
    const std::string name = path.filename().string();
    if (!check_media_file_name(name) || referenced.contains(name)) continue;
    std::error_code time_ec;
    auto written = fs::last_write_time(path, time_ec);
    if (time_ec || written > now || now - written <= kImageMinAge) continue;
    std::error_code remove_ec;
    if (fs::remove(path, remove_ec) && !remove_ec) ++deleted;
  }
  if (deleted > 0) write_line(stdout, fmt::format("Đã dọn {} ảnh không còn dùng", deleted));
}

std::expected<std::optional<fs::path>, std::string> auto_backup_job(const AppStatePtr& state) {
  if (!state->db_path) return std::optional<fs::path>();
  const fs::path folder = get_backup_folder(*state->db_path);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  const fs::path target = folder / ("auto-" + local_backup_stamp() + ".db");

  {
    auto db = lock_database(*state);
    std::optional<std::string> key;
    if (!state->db_key.empty()) key = state->db_key.value();
    auto copied = snapshot_export(db.conn(), target, key);
    if (key) OPENSSL_cleanse(key->data(), key->size());
    if (!copied) return std::unexpected(copied.error().text());
  }

  fs::directory_iterator listing(folder, ec);
  if (ec) return std::unexpected(ec.message());
  std::vector<fs::path> copies;
  while (auto entry = next_auto_backup_entry(listing)) copies.push_back(std::move(*entry));
  std::sort(copies.begin(), copies.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  for (std::size_t i = 0; i + kAutoBackupsKept < copies.size(); ++i) {
    std::error_code remove_ec;
    fs::remove(copies[i], remove_ec);  // a copy that will not go still counts as gone
  }
  return std::optional<fs::path>(target);
}

void daily_backup_loop(const AppStatePtr& state) {
  for (;;) {
    try {
      auto outcome = auto_backup_job(state);
      if (!outcome)
        write_line(stderr, "Sao lưu tự động lỗi: " + outcome.error());
      else if (*outcome)
        write_line(stdout, "Đã sao lưu tự động: " + (*outcome)->string());
    } catch (...) {
      // A run that ends abnormally is dropped; the next one comes a day later.
    }
    std::this_thread::sleep_for(kBackupPeriod);
  }
}

}  // namespace mirel

#include "lib/duties.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "media/media_names.hpp"
#include "store/planner_stats.hpp"
#include "store/snapshot.hpp"
#include "base/log_line.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMediaMarker = "/media/";
constexpr auto kImageMinAge = std::chrono::seconds(86400);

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

}  // namespace

void media_cleanup_job(const AppStatePtr& state) {
  // No swap of the data during the job: names read from the data before a
  // restore must not clear images of the restored data.
  auto files = share_data_files(*state);
  // Phase 1 reads on a connection of its own when it can, and otherwise
  // holds the database lock for the whole scan.
  auto names = [&] {
    if (auto reader = open_side_reader(*state); reader && *reader) return referenced_media_names(**reader);
    auto db = lock_database(*state);
    return referenced_media_names(db.conn());
  }();
  if (!names) {
    write_log_line(stderr, "Dọn ảnh lỗi: " + names.error().text());
    return;
  }
  const std::unordered_set<std::string> referenced = std::move(*names);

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
  if (deleted > 0) write_log_line(stdout, fmt::format("Đã dọn {} ảnh không còn dùng", deleted));
}

void planner_stats_loop(const AppStatePtr& state) {
  for (;;) {
    std::this_thread::sleep_for(kPlannerStatsPeriod);
    auto db = lock_database(*state);
    if (auto r = refresh_planner_statistics(db.conn()); !r)
      write_log_line(stderr, "Cập nhật thống kê truy vấn lỗi: " + r.error().text());
  }
}

}  // namespace mirel

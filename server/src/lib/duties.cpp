#include "lib/duties.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "media/media_names.hpp"
#include "store/kv.hpp"
#include "store/planner_stats.hpp"
#include "store/side_reader.hpp"
#include "base/log_line.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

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

// The words that name a field able to hold an image link: the images,
// avatars, logos and banners every record keeps its pictures in (and
// descriptions, which may embed one).
constexpr std::array<std::string_view, 7> kPictureWords = {"image",   "avatar", "logo",       "photo",
                                                           "picture", "banner", "description"};

// "(expr LIKE '%image%' OR ...)": true when the name `expr` gives contains
// one of kPictureWords (ASCII letters in any case).
std::string names_a_picture(std::string_view expr) {
  std::string terms;
  for (std::string_view word : kPictureWords)
    terms += fmt::format("{}{} LIKE '%{}%'", terms.empty() ? "" : " OR ", expr, word);
  return "(" + terms + ")";
}

// The columns that can hold an image link, found in the live schema: a
// column named for a picture, and every column of a table so named, which
// is where a list field's elements are kept ("Products_images"."value").
std::string image_columns_sql() {
  return "SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table' AND (" +
         names_a_picture("p.name") + " OR " + names_a_picture("m.name") + ") ORDER BY m.name, p.cid";
}

// The leaves of the shared tree storage under a picture field or path.
std::string image_leaves_sql() {
  return "SELECT value FROM \"Attrs\" WHERE (" + names_a_picture("col") + " OR " + names_a_picture("path") +
         ") AND value LIKE '%/media/%'";
}

// Adds the names every row of `st` mentions in its text columns. A row
// that cannot be read fails the whole scan: a name missed would let its
// image be deleted.
Status collect_rows(Stmt& st, std::unordered_set<std::string>& names) {
  for (;;) {
    auto row = st.step();
    if (!row) return fail(row.error());
    if (!*row) return {};
    for (int i = 0; i < st.column_count(); ++i)
      if (st.column_type(i) == SQLITE_TEXT) collect_media_names(st.text_view(i), names);
  }
}

// The tables and their columns that can hold an image link.
Result<std::vector<std::pair<std::string, std::vector<std::string>>>> image_columns(DbConn& conn) {
  std::vector<std::pair<std::string, std::vector<std::string>>> tables;
  auto st = conn.prepare_uncached(image_columns_sql());
  if (!st) return fail(st.error());
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) return tables;
    if (tables.empty() || tables.back().first != st->text(0)) tables.push_back({st->text(0), {}});
    tables.back().second.push_back(quote_identifier(st->text(1)));
  }
}

// Every image name still mentioned in a column that can hold an image link:
// one statement per table, reading only those columns, and one over the
// tree leaves of picture fields.
Result<std::unordered_set<std::string>> referenced_media_names(DbConn& conn) {
  auto tables = image_columns(conn);
  if (!tables) return std::unexpected(std::move(tables.error()));
  std::unordered_set<std::string> names;
  for (const auto& [table, columns] : *tables) {
    std::string list, where;
    for (const auto& col : columns) {
      list += (list.empty() ? "" : ", ") + col;
      where += (where.empty() ? "" : " OR ") + col + " LIKE '%/media/%'";
    }
    auto st = conn.prepare_uncached("SELECT " + list + " FROM " + quote_identifier(table) + " WHERE " + where);
    if (!st) return fail(st.error());
    if (auto read = collect_rows(*st, names); !read) return fail(read.error());
  }
  auto attrs = conn.query_int("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'Attrs'");
  if (!attrs) return fail(attrs.error());
  if (attrs->value_or(0) > 0) {
    auto st = conn.prepare_uncached(image_leaves_sql());
    if (!st) return fail(st.error());
    if (auto read = collect_rows(*st, names); !read) return fail(read.error());
  }
  return names;
}

// True when the last clean-up ran less than kMediaCleanupPeriod ago (a
// time in the future counts as none).
bool cleaned_lately(DbConn& conn) {
  auto at = kv_get(conn, kMediaCleanupAtKey);
  if (!at || !*at) return false;
  const auto then = parse_signed_integer_text(**at);
  const std::int64_t now = get_now_millis();
  return then && *then <= now && now - *then < kMediaCleanupPeriod.count();
}

}  // namespace

void media_cleanup_job(const AppStatePtr& state) {
  // No swap of the data during the job: names read from the data before a
  // restore must not clear images of the restored data.
  auto files = share_data_files(*state);
  // Phase 1 reads on a connection of its own when it can, and otherwise
  // holds the database lock for the whole scan.
  {
    auto db = lock_database(*state);
    if (cleaned_lately(db.conn())) return;
    // A run that cannot be noted (a store without LocalKV) runs again at the next start.
    (void)kv_set(db.conn(), kMediaCleanupAtKey, std::to_string(get_now_millis()));
  }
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

// Runs the refresh one index at a time, each step under the database lock.
// Between steps the lock is let go for at least as long as the step held
// it: the mutex is not fair, and a thread that takes it again at once would
// keep the waiting requests out for the whole run. A request so waits for
// one index's analysis at most. A failed step ends the run (logged).
void refresh_in_steps(const AppStatePtr& state, PlannerRefresh refresh) {
  auto steps = [&] {
    auto db = lock_database(*state);
    return planner_statistics_steps(db.conn(), refresh);
  }();
  Status outcome = steps ? Status() : fail(steps.error());
  for (std::size_t i = 0; outcome && i < steps->size(); ++i) {
    const auto at = std::chrono::steady_clock::now();
    {
      auto db = lock_database(*state);
      outcome = run_planner_statistics_step(db.conn(), (*steps)[i]);
    }
    std::this_thread::sleep_for(std::max<std::chrono::steady_clock::duration>(
        kPlannerStepPause, std::chrono::steady_clock::now() - at));
  }
  // The side readers plan with the figures they loaded at their open: from
  // their next read on, they plan with these.
  if (steps && !steps->empty()) state->side_readers.statistics_refreshed();
  if (!outcome) write_log_line(stderr, "Cập nhật thống kê truy vấn lỗi: " + outcome.error().text());
}

void refresh_planner_statistics_after_start(const AppStatePtr& state) {
  refresh_in_steps(state, PlannerRefresh::AfterOpen);
}

void planner_stats_loop(const AppStatePtr& state) {
  std::this_thread::sleep_for(kPlannerStatsFirstDelay);
  refresh_planner_statistics_after_start(state);
  for (;;) {
    std::this_thread::sleep_for(kPlannerStatsPeriod);
    refresh_in_steps(state, PlannerRefresh::Periodic);
  }
}

}  // namespace mirel

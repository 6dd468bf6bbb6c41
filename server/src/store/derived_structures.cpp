#include "store/derived_structures.hpp"

#include <atomic>
#include <condition_variable>
#include <fmt/format.h>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/log_line.hpp"
#include "store/kv.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {

namespace {

using BuildClock = std::chrono::steady_clock;

std::function<void()>& kept_table_build_hook() {
  static std::function<void()> hook;
  return hook;
}

double seconds_between(BuildClock::time_point from, BuildClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Tells on standard error the builds that take long, from a thread of its
// own, so that a line comes every few seconds however long one statement
// of the build runs. One watch per stage's build; begin() and end()
// bracket each structure.
class BuildWatch {
 public:
  BuildWatch() : thread_([this] { watch(); }) {}
  ~BuildWatch() {
    {
      std::lock_guard lock(mutex_);
      over_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  BuildWatch(const BuildWatch&) = delete;
  BuildWatch& operator=(const BuildWatch&) = delete;

  void begin(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
    started_ = BuildClock::now();
    next_line_ = started_ + kBuildQuietFor;
    told_ = false;
    wake_.notify_all();
  }
  void end() {
    std::lock_guard lock(mutex_);
    if (told_)
      write_log_line(stderr,
                     fmt::format("Đã dựng {} trong {:.1f} s", name_, seconds_between(started_, BuildClock::now())));
    name_ = {};
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!over_) {
      if (name_.empty()) {
        wake_.wait(lock);
        continue;
      }
      if (wake_.wait_until(lock, next_line_) != std::cv_status::timeout || name_.empty() || over_) continue;
      const double seconds = seconds_between(started_, BuildClock::now());
      write_log_line(stderr, told_ ? fmt::format("Vẫn đang dựng {}: {:.0f} s", name_, seconds)
                                   : fmt::format("Đang dựng {} từ dữ liệu của cửa hàng (một lần, cho dữ liệu của phiên bản trước); "
                                                 "các yêu cầu chờ đến khi xong",
                                                 name_));
      told_ = true;
      next_line_ = BuildClock::now() + kBuildProgressEvery;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::string name_;
  BuildClock::time_point started_, next_line_;
  bool told_ = false, over_ = false;
  std::thread thread_;  // last: started once the members above stand
};

// The stage under way on this thread: its connection and the fills it
// took (build_derived_structures with a SideOpener).
struct DeferredStage {
  DbConn* conn = nullptr;
  std::vector<DeferredKeptFill> fills;
};
thread_local DeferredStage* deferred_stage = nullptr;

// One statement of a fill (or a whole fill), run on a side connection into
// a temporary table; `done` false when it is to run on the stage's own.
struct FillUnit {
  std::size_t table = 0;
  std::string sql;
  DbConn side;
  bool done = false;
};

// The statements of `sql`, each complete (sqlite3_complete), in order.
std::vector<std::string> statements_of(const std::string& sql) {
  std::vector<std::string> out;
  std::string piece;
  for (std::size_t at = 0; at < sql.size();) {
    std::size_t end = sql.find(';', at);
    end = end == std::string::npos ? sql.size() : end + 1;
    piece += sql.substr(at, end - at);
    at = end;
    if (sqlite3_complete(piece.c_str())) {
      if (piece.find_first_not_of(" \n;") != std::string::npos) out.push_back(std::move(piece));
      piece.clear();
    }
  }
  if (piece.find_first_not_of(" \n;") != std::string::npos) out.push_back(std::move(piece));
  return out;
}

// The work of a table's fill: a unit per statement when each only inserts
// into the table (names it once, after INSERT INTO) and no column stands
// for the rowid, else one unit of the whole fill.
void add_units(const DeferredKeptFill& f, std::size_t table, std::vector<FillUnit>& units) {
  const std::string name = quote_identifier(f.name), into = "INSERT INTO " + name;
  const std::vector<std::string> parts = statements_of(f.fill);
  bool apart = f.declared.find("INTEGER PRIMARY KEY") == std::string::npos;
  for (const std::string& part : parts) {
    const std::size_t first = part.find(name);
    apart = apart && first != std::string::npos && first == part.find(into) + 12 &&
            part.find(name, first + 1) == std::string::npos;
  }
  if (!apart) {
    units.push_back({table, f.fill, {}, false});
    return;
  }
  for (const std::string& part : parts) units.push_back({table, part, {}, false});
}

// The unit on a side connection: its table made as a temporary one (the
// fill's unqualified name then means it), then the statement.
void run_unit(FillUnit& unit, const DeferredKeptFill& f, const SideOpener& side) {
  auto conn = side();
  if (!conn) return;
  std::string declared = f.declared;
  for (std::size_t at = declared.find("CREATE TABLE "); at != std::string::npos;
       at = declared.find("CREATE TABLE ", at + 1))
    declared.replace(at, 13, "CREATE TEMP TABLE ");
  if (!conn->exec("PRAGMA cache_size = -16384") || !conn->exec(declared) || !conn->exec(unit.sql)) return;
  unit.side = std::move(*conn);
  unit.done = true;
}

// The rows of the unit's temporary table into the table on `conn`.
Status copy_unit_rows(FillUnit& unit, DbConn& conn, const std::string& name) {
  auto read = unit.side.prepare_uncached("SELECT * FROM temp." + quote_identifier(name));
  if (!read) return fail(read.error());
  std::string marks;
  for (int i = 0; i < read->column_count(); ++i) marks += i ? ", ?" : "?";
  auto write = conn.prepare_uncached("INSERT INTO main." + quote_identifier(name) + " VALUES (" + marks + ")");
  if (!write) return fail(write.error());
  for (;;) {
    auto row = read->step();
    if (!row) return fail(row.error());
    if (!*row) return {};
    for (int i = 0; i < read->column_count(); ++i)
      sqlite3_bind_value(write->raw(), i + 1, sqlite3_column_value(read->raw(), i));
    if (auto r = write->run(); !r) return r;
  }
}

// The deferred fills of the stage: side by side, then into their tables.
Status finish_deferred_fills(DbConn& conn, std::vector<DeferredKeptFill>& fills, const SideOpener& side) {
  run_kept_table_build_hook();
  std::vector<FillUnit> units;
  for (std::size_t t = 0; t < fills.size(); ++t) add_units(fills[t], t, units);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < std::min<std::size_t>(kSideFills, units.size()); ++w)
    workers.emplace_back([&] {
      for (std::size_t u; (u = next++) < units.size();) run_unit(units[u], fills[units[u].table], side);
    });
  for (std::thread& w : workers) w.join();
  for (std::size_t t = 0; t < fills.size(); ++t) {
    auto tx = Transaction::begin(conn);
    if (!tx) return fail(tx.error());
    for (FillUnit& unit : units) {
      if (unit.table != t) continue;
      if (auto r = unit.done ? copy_unit_rows(unit, conn, fills[t].name) : conn.exec(unit.sql); !r) return r;
      unit.side = DbConn();
    }
    if (auto r = kv_set(conn, fills[t].kv_key, fills[t].definition); !r) return r;
    if (auto r = conn.exec(fills[t].triggers); !r) return r;
    if (auto r = tx->commit(); !r) return r;
  }
  return {};
}

}  // namespace

bool defer_kept_fill(DbConn& conn, DeferredKeptFill fill) {
  if (!deferred_stage || deferred_stage->conn != &conn) return false;
  deferred_stage->fills.push_back(std::move(fill));
  return true;
}

void set_kept_table_build_hook(std::function<void()> hook) { kept_table_build_hook() = std::move(hook); }

void run_kept_table_build_hook() {
  if (const auto& hook = kept_table_build_hook()) hook();
}

Status build_derived_structures(DbConn& conn, DerivedStage stage, const SideOpener& side) {
  BuildWatch watch;
  DeferredStage deferred{&conn, {}};
  DeferredStage* const outer = deferred_stage;
  if (side) deferred_stage = &deferred;
  Status built;
  for (const DerivedStructure& s : DERIVED_STRUCTURES) {
    if (s.stage != stage) continue;
    watch.begin(std::string(s.name));
    built = s.build(conn);
    watch.end();
    if (!built) break;
  }
  deferred_stage = outer;
  if (!built || deferred.fills.empty()) return built;
  std::string names;
  for (const DeferredKeptFill& f : deferred.fills) names += (names.empty() ? "" : ", ") + f.name;
  watch.begin(names);
  built = finish_deferred_fills(conn, deferred.fills, side);
  watch.end();
  return built;
}

Status check_derived_structure(DbConn& conn, const DerivedStructure& structure) {
  for (std::string_view object : structure.checked) {
    auto found = conn.query_int("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {SqlValue(std::string(object))});
    if (!found) return fail(found.error());
    if (found->value_or(0) == 0)
      return fail(ApiError::db(
          DbError{SQLITE_ERROR, std::string(structure.name) + ": missing " + std::string(object)}));
  }
  return {};
}

}  // namespace mirel

#pragma once
// What every benchmark shares: its arguments, its failure exit, its clock, a
// fresh folder of database files, and the connection opened as the server
// opens its store.
//
//   <bench> [numbers...] [--no-memory-security] [words...]
//
// By default a database is opened exactly as the server opens it
// (open_encrypted: raw key, freed memory wiped, temp_store MEMORY, 64 MiB
// page cache; then WAL and synchronous NORMAL as the schema sync sets them).
// --no-memory-security leaves freed memory unwiped, for a figure that must be
// labelled as such.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <unordered_map>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"
#include "store/open.hpp"
#include "store/wiping_allocator.hpp"

namespace mirel::bench {

// A plain stock-tracked product of one unit ("Cái") with the columns the
// catalogue's create writes; the benchmarks build their shops of these and
// add what each needs (prices, images, categories, ingredients).
inline Json plain_product_row(const std::string& shop_id, const std::string& product_id, int i,
                              const std::string& classify_id, double cost, double stock) {
  return Json{{"productId", product_id},
              {"shopId", shop_id},
              {"groupId", "g-" + std::to_string(i)},
              {"classifyId", classify_id},
              {"productName", "Sản phẩm " + std::to_string(i)},
              {"unit", "Cái"},
              {"unitBase", "Cái"},
              {"ratioToBaseUnit", 1},
              {"unitId", 0},
              {"active", true},
              {"enableInventory", true},
              {"priceCost", cost},
              {"noInventory", stock},
              {"type", 1},
              {"units", {{{"id", 0}, {"label", "Cái"}, {"ratio", 1}}}}};
}

inline const char*& program_name() {
  static const char* name = "bench";
  return name;
}

[[noreturn]] inline void die(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_name(), what.c_str());
  std::exit(1);
}
template <class T>
T check(Result<T> r, const char* what) {
  if (!r) die(std::string(what) + ": " + r.error().text());
  return std::move(*r);
}
inline void check(Status r, const char* what) {
  if (!r) die(std::string(what) + ": " + r.error().text());
}

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
// Milliseconds of `work` run inside one transaction that commits (the commit
// counted); work returning a Status is checked.
template <class F>
double timed(DbConn& conn, F&& work) {
  const auto start = Clock::now();
  auto tx = check(Transaction::begin(conn), "begin");
  if constexpr (std::is_void_v<std::invoke_result_t<F&>>)
    work();
  else
    check(work(), "work");
  check(tx.commit(), "commit");
  return ms_since(start);
}
// Milliseconds of `work` run inside a transaction that is rolled back after
// (the rollback not counted): every round sees the same rows.
template <class F>
double timed_rolled_back(DbConn& conn, F&& work) {
  auto tx = check(Transaction::begin(conn), "begin");
  const auto start = Clock::now();
  work();
  return ms_since(start);
}
// Steps a statement to its end, counting the bytes of what it returns so the
// reads are not optimised away, and resets it.
inline std::size_t drain_rows(Stmt& st) {
  std::size_t bytes = 0;
  while (check(st.step(), "hand statement"))
    for (int c = 0; c < sqlite3_column_count(st.raw()); ++c) bytes += sqlite3_column_bytes(st.raw(), c);
  sqlite3_reset(st.raw());
  return bytes;
}
inline double seconds_of(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct BenchArgs {
  std::vector<int> numbers;        // positional numbers, in order
  std::vector<std::string> words;  // other words (e.g. "store" / "hand")
  bool memory_security = true;     // false with --no-memory-security

  int number(std::size_t i, int fallback) const { return i < numbers.size() ? numbers[i] : fallback; }
  bool has_word(std::string_view w) const { return std::find(words.begin(), words.end(), w) != words.end(); }
  const char* settings_label() const {
    return memory_security ? "server settings (freed memory wiped)"
                           : "freed memory NOT wiped (not the server's settings)";
  }
};

inline BenchArgs parse_bench_args(int argc, char** argv) {
  program_name() = argc > 0 ? argv[0] : "bench";
  BenchArgs args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-memory-security")
      args.memory_security = false;
    else if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos)
      args.numbers.push_back(std::atoi(a.c_str()));
    else
      args.words.push_back(a);
  }
  return args;
}

// A folder of its own under the temporary folder, removed at the end; each
// fresh_file() is a new database path in it.
class BenchDir {
 public:
  explicit BenchDir(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;

  std::filesystem::path fresh_file() { return path_ / ("bench-" + std::to_string(++files_) + ".db"); }
  // Removes a database file with its write-ahead log and index.
  static void remove_db(const std::filesystem::path& db) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_with_suffix(db, suffix), ec);
  }

 private:
  std::filesystem::path path_;
  int files_ = 0;
};

// A new encrypted database opened as the server opens its store (see the
// top of this file). Freed memory is wiped by the store's allocator
// (store/wiping_allocator.hpp), which must be put in place before the
// library's first use; --no-memory-security starts the library first, so
// the allocator cannot be installed, and leaves SQLCipher's own memory
// security off: a run with no wiping at all.
inline DbConn open_like_server(const std::filesystem::path& db, const std::string& key, const BenchArgs& args) {
  DbConn conn;
  if (args.memory_security) {
    conn = check(open_encrypted(db, key), "open");
  } else {
    sqlite3_initialize();
    conn = check(DbConn::open(db), "open");
    check(conn.exec("PRAGMA key = \"x'" + key + "'\"; PRAGMA temp_store = MEMORY; PRAGMA cache_size = -65536;"), "key");
  }
  check(conn.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"), "pragmas");
  const auto on = check(conn.query_text("PRAGMA cipher_memory_security"), "memory security");
  const bool wiped = wiping_allocator_installed() || (on && *on == "1");
  if (wiped != args.memory_security) die("memory security is not as asked");
  return conn;
}

// The time SQLite spent per statement text, while attached to a connection
// (the benchmarks attach it when MIREL_BENCH_TRACE is set).
struct StatementProfile {
  std::unordered_map<std::string, std::pair<long, double>> by_sql;  // runs, ms
  static int callback(unsigned type, void* self, void* stmt, void* ns) {
    if (type != SQLITE_TRACE_PROFILE) return 0;
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    auto& e = static_cast<StatementProfile*>(self)->by_sql[std::string(sql ? sql : "?").substr(0, 90)];
    ++e.first;
    e.second += static_cast<double>(*static_cast<std::int64_t*>(ns)) / 1e6;
    return 0;
  }
  void attach(DbConn& conn) { sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_PROFILE, &StatementProfile::callback, this); }
  static void detach(DbConn& conn) { sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr); }
  void print() const {
    std::vector<std::pair<std::string, std::pair<long, double>>> rows(by_sql.begin(), by_sql.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.second > b.second.second; });
    double total = 0;
    for (const auto& r : rows) total += r.second.second;
    std::printf("statement time %.1f ms\n", total);
    for (std::size_t i = 0; i < rows.size() && i < 40; ++i)
      std::printf("%9ld %9.1f ms  %s\n", rows[i].second.first, rows[i].second.second, rows[i].first.c_str());
  }
};

// The decoded query string of a route, as its reader receives it.
inline QueryParams route_query(std::initializer_list<std::pair<std::string, std::string>> pairs) {
  QueryParams q;
  for (const auto& [name, value] : pairs) {
    q.first.emplace(name, value);
    q.all.emplace_back(name, value);
  }
  return q;
}

// Median of a list of figures (the upper one of an even count).
inline double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The medians in milliseconds of `rounds` calls of `route` and of `hand`,
// called in turn so that both meet the same load of the machine. With
// `warm`, each timed call follows an untimed one of the same side: a side
// whose pages the other's run pushed out of the connection's page cache is
// then timed as a second request of the same screen finds it.
template <class Route, class Hand>
std::pair<double, double> alternating_medians(int rounds, Route&& route, Hand&& hand, bool warm = false) {
  std::vector<double> route_times, hand_times;
  for (int r = 0; r < rounds; ++r) {
    if (warm) (void)route();
    auto begin = Clock::now();
    (void)route();
    route_times.push_back(ms_since(begin));
    if (warm) (void)hand();
    begin = Clock::now();
    (void)hand();
    hand_times.push_back(ms_since(begin));
  }
  return {median_of(route_times), median_of(hand_times)};
}

}  // namespace mirel::bench

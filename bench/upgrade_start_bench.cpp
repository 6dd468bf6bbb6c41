// An upgrade's first start: the server program started on a shop whose
// derived structures (kept sums and counts, their triggers and indexes) are
// missing, as a shop of an earlier build has them, builds them in its store
// open. On the sale benchmarks' shop (20,000 products, 2,000 customers,
// 100,000 sales; built once into a folder and kept, as log_bound keeps it),
// each case drops its structures on a copy of the shop's database put in
// its place, then starts the server and times the first /healthCheck answer, the unlock's
// (POST /local/unlock, served once the tables stand, beside the build), the
// first answer that reads the data (GET /shop/active, which waits for the
// build) and the build as the server logs it on standard error. Then, in process on another copy, each
// structure's build alone with its costliest statements: where the time
// goes; and the fills the build runs in code (the kept revenue, order and
// line sums) beside their statements (their rows must be equal). The shop's database as built is kept beside it (pristine-mirel.db)
// and put back at the end.
//
// Cases: "earlier" and "every" (upgrade_shop.hpp).
//
// `shape=packed` builds the history into the year's last 33 hours
// (sale_shop.hpp's shapes; a folder keeps the shape it was built with).
//
//   upgrade_start [products=20000] [orders=100000] [starts=2] [shape=spread|packed] [folder]
#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "kept_shop.hpp"
#include "modules/accounting/kept_revenue_sums.hpp"
#include "modules/report/kept_line_sums.hpp"
#include "modules/report/kept_order_sums.hpp"
#include "modules/report/kept_person_sums.hpp"
#include "upgrade_shop.hpp"
#include "store/derived_structures.hpp"
#include "store/open.hpp"

namespace upgrade_start_bench {

using namespace mirel;
using namespace mirel::bench;
namespace fs = std::filesystem;

namespace {

// The kept shop's database as it was built, kept beside it once, and put
// back in place before each start (the database key is kept for the file's
// path, so the server runs on the kept folder itself); the start-up
// backups of the runs are removed.
fs::path pristine_copy(const ShopServer& kept) { return kept.root / "pristine-mirel.db"; }

void put_back_pristine(const ShopServer& kept) {
  const fs::path db = kept.root / "data" / "mirel.db";
  if (!fs::exists(pristine_copy(kept))) fs::copy_file(db, pristine_copy(kept));
  BenchDir::remove_db(db);
  fs::copy_file(pristine_copy(kept), db);
  for (const auto& e : fs::directory_iterator(kept.root / "data" / "mirel-backups")) fs::remove_all(e.path());
}

// The shop of the case: its pristine database with the case's structures
// dropped.
void prepare_case(const ShopServer& kept, const std::string& key, std::string_view scenario) {
  put_back_pristine(kept);
  DbConn conn = check(open_encrypted(kept.root / "data" / "mirel.db", key), "open");
  drop_structures(conn, scenario);
}

// Polls `ask` every 2 ms until it gives true; the milliseconds from `at`.
template <class F>
double first_true(Clock::time_point at, F&& ask) {
  while (ms_since(at) < 600000) {
    if (ask()) return ms_since(at);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  die("no answer within ten minutes");
}

struct StartFigures {
  double health = 0, unlock = 0, data = 0;
  std::string build_lines;
};

// Starts the server on the prepared copy and times its first answers.
StartFigures start_on(ShopServer& server) {
  fs::remove(server.root / "stderr");
  StartFigures f;
  const auto key_file = server.root / "appkey";
  fs::remove(key_file);
  const auto at = Clock::now();
  server.pid = spawn_server_program(server.root, server.port, key_file);
  f.health = first_true(at, [&] {
    server.app_key = read_file_text(key_file);
    if (server.app_key.empty()) return false;
    ShellClient c("127.0.0.1", server.port);
    c.set_connection_timeout(std::chrono::milliseconds(200));
    c.set_read_timeout(std::chrono::milliseconds(200));
    auto r = c.Get("/healthCheck", {{"x-app-key", server.app_key}});
    return r && r->status == 200 && r->body == R"({"status":"ok"})";
  });
  std::string token;
  f.unlock = first_true(at, [&] {
    ShellClient c("127.0.0.1", server.port);
    c.set_read_timeout(std::chrono::seconds(600));
    const Json reply = server.post(c, "/local/unlock", {{"pin", "1234"}});
    if (reply.is_object() && reply["token"].is_string()) token = reply["token"];
    return !token.empty();
  });
  f.data = first_true(at, [&] {
    ShellClient c("127.0.0.1", server.port);
    c.set_read_timeout(std::chrono::seconds(600));
    const Json reply = server.get(c, "/shop/active", token);
    return reply.is_object() && reply.contains("error") && reply["error"].is_null();
  });
  server.stop();
  f.build_lines = read_file_text(server.root / "stderr");
  return f;
}

// Each structure's build alone on the copy, in list order, with the
// statements that took longest.
void builds_in_process(const fs::path& db, const std::string& key, std::string_view scenario) {
  DbConn conn = check(open_encrypted(db, key), "open");
  double total = 0;
  for (const DerivedStructure& s : DERIVED_STRUCTURES) {
    if (!dropped_in(scenario, s)) continue;
    StatementProfile profile;
    profile.attach(conn);
    const double ms = seconds_of([&] { check(s.build(conn), "build"); }) * 1000;
    StatementProfile::detach(conn);
    total += ms;
    std::printf("  %-26s %8.0f ms\n", std::string(s.name).c_str(), ms);
    std::vector<std::pair<double, std::string>> slow;
    for (const auto& [sql, e] : profile.by_sql)
      if (e.second >= 100) slow.emplace_back(e.second, sql);
    std::sort(slow.rbegin(), slow.rend());
    for (const auto& [t, sql] : slow) std::printf("      %8.0f ms  %s\n", t, sql.c_str());
  }
  std::printf("  %-26s %8.0f ms\n", "all", total);
}

// Every row of a kept table with its rowid, each value with its storage
// type (a REAL by its bits), in rowid order.
std::string stored_rows(DbConn& conn, std::string_view table) {
  Stmt st = check(conn.prepare_uncached("SELECT rowid, * FROM " + quote_identifier(table) + " ORDER BY rowid"), "rows");
  std::string out;
  while (check(st.step(), "row")) {
    for (int i = 0; i < st.column_count(); ++i)
      out += st.column_type(i) == SQLITE_FLOAT ? fmt::format("r{:a} ", st.real(i))
                                               : fmt::format("{}:{} ", st.column_type(i), st.is_null(i) ? "" : st.text(i));
    out += '\n';
  }
  return out;
}

// The kept tables the build fills in code: each filled both ways on the
// built table, emptied first (each in a transaction of its own, as the
// build's): its fill statement and the code the build runs, which must
// write the very rows, rowids and types (the entry dies when they differ).
void fills_both_ways(const fs::path& db, const std::string& key) {
  DbConn conn = check(open_encrypted(db, key), "open");
  const std::pair<std::string_view, Status (*)(DbConn&, bool)> tables[] = {
      {kKeptRevenueSumsName, fill_kept_revenue_sums},
      {kKeptOrderSumsName, fill_kept_order_sums},
      {kKeptPersonSumsName, fill_kept_person_sums},
      {kKeptEmployeeLineSumsName,
       [](DbConn& c, bool in_code) { return fill_kept_line_sums(c, kKeptEmployeeLines, in_code); }},
      {kKeptLineSumsName, [](DbConn& c, bool in_code) { return fill_kept_line_sums(c, kKeptProductLines, in_code); }}};
  for (const auto& [table, fill] : tables) {
    std::string rows[2];
    double ms[2] = {};
    for (int round = 0; round < 2; ++round)
      for (bool in_code : {false, true}) {
        auto tx = check(Transaction::begin(conn), "begin");
        check(conn.exec("DELETE FROM " + quote_identifier(table)), "empty");
        const double t = seconds_of([&] { check(fill(conn, in_code), "fill"); }) * 1000;
        check(tx.commit(), "commit");
        if (round == 1) ms[in_code] = t;
        rows[in_code] = stored_rows(conn, table);
      }
    if (rows[0] != rows[1]) die(std::string(table) + ": the fill in code wrote other rows than its statement");
    std::printf("  %s filled (second round, warm): statement %.0f ms, code %.0f ms; %zu bytes of rows, equal (%s)\n",
                std::string(table).c_str(), ms[0], ms[1], rows[1].size(), sha256_hex(rows[1]).substr(0, 16).c_str());
  }
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop = sale_shop_of_shape(args.number(0, 20000), 2000, args.words);
  const int orders = args.number(1, 100000);
  const int starts = args.number(2, 2);
  std::optional<BenchDir> temp;
  ShopServer kept;
  const auto folder = std::ranges::find_if(args.words, [](const std::string& w) { return !w.starts_with("shape="); });
  kept.root = folder != args.words.end() ? fs::path(*folder) : temp.emplace("upgrade-start-bench").fresh_file();
  ensure_shop(kept, shop, orders);
  const std::string key = kept.db_key();
  std::printf("shop %s (%s): %.2f GB\n", kept.root.c_str(), packed_shape(shop) ? "packed" : "spread",
              fs::file_size(kept.root / "data" / "mirel.db") / 1e9);

  for (std::string_view scenario : {"earlier", "every"}) {
    std::printf("case %s\n", std::string(scenario).c_str());
    for (int round = 0; round < starts; ++round) {
      prepare_case(kept, key, scenario);
      const StartFigures f = start_on(kept);
      std::printf("  start %d: first health answer %.0f ms, the unlock %.0f ms, the first answer of the data %.0f ms\n",
                  round + 1, f.health, f.unlock, f.data);
      std::printf("  the server's standard error:\n%s", f.build_lines.c_str());
    }
    prepare_case(kept, key, scenario);
    std::printf("  each build in process:\n");
    builds_in_process(kept.root / "data" / "mirel.db", key, scenario);
    if (scenario == "earlier") fills_both_ways(kept.root / "data" / "mirel.db", key);
  }
  put_back_pristine(kept);
  return 0;
}

}  // namespace upgrade_start_bench

MIREL_BENCH(upgrade_start,
            "[products=20000] [orders=100000] [starts=2] [shape=spread|packed] [folder]: the server program's first "
            "start on the sale benchmarks' shop (spread over the year or packed into its last 33 hours) with its derived structures dropped (those an earlier build lacked, then all): the "
            "first health and database answers, the build as the server logs it, each structure's build in process.",
            upgrade_start_bench::run)

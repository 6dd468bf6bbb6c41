// The running-debt recomputations of the money books against hand-written
// prepared statements, on one encrypted connection opened as the server
// opens its store (open_encrypted: cipher_memory_security ON). A contact
// holds `entries` pay-book entries and `goods` goods-debt entries of one
// product; each round inserts one entry dated before all others and runs
// process_debt_amount (or process_debt_goods_amount), which rewrite every
// later entry, then the same walk by hand: one start query, one walk query
// and one prepared UPDATE per row. Each side runs in a transaction that is
// rolled back, so every round sees the same book. Prints the best time of
// each side, their ratio, and the query plans of the start and walk queries
// the store ran (the process fails when they do not use the chain indexes).
//
//   money_debt_bench [entries=10000] [goods=2000] [rounds=3]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/money/order_books.hpp"
#include "modules/money/debt_goods.hpp"
#include "store/schema_sync.hpp"
#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "store/db.hpp"
#include "store/open.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace money_debt_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {


// Ten minutes are 600000 ms, so i = 144 gives 2023-01-02T00:00. The cast to 64 bits comes before
// the product because a 32-bit int would overflow from i = 3580 on.
std::string day_time(int i) {
  // One entry per ten minutes from 2023-01-01, in canonical time text.
  return *format_time_millis(1672531200000LL + static_cast<std::int64_t>(i) * 600000);
}

// One day before day_time(0), so an entry with this time has no predecessor in its chain and
// forces the longest possible walk. It is written in the same text format as the seeded times
// because the chains compare times as text.
constexpr const char* kEarly = "2022-12-31T00:00:00.000Z";

// Builds both books in one committed transaction and brings their running balances up to date
// before any timing, so each round starts from a finished chain and not from raw entries.
void seed(DbConn& conn, int entries, int goods) {
  auto tx = check(Transaction::begin(conn), "begin seed");
  check(insert_row(conn, "Shops", {{"shopId", "S"}, {"shopName", "Bench"}}), "shop");
  check(insert_row(conn, "Contacts", {{"contactId", "C1"}, {"shopId", "S"}, {"fullName", "Khách"}}), "contact");
  check(insert_row(conn, "Products", {{"productId", "P1"}, {"shopId", "S"}, {"productName", "Bình"}, {"active", true}}),
        "product");
  // Every third entry is of type 22, which pay_step subtracts, so the balance moves both ways:
  // 1000, 2001, then 2001 - 1002 = 999 after the first three.
  for (int i = 0; i < entries; ++i)
    check(insert_row(conn, "PayBooks",
                     {{"shopId", "S"},
                      {"contactId", "C1"},
                      {"type", i % 3 == 2 ? 22 : 2},
                      {"amount", 1000 + i},
                      {"remain", 1000 + i},
                      {"time", day_time(i)},
                      {"note", "Ghi nợ"}}),
          "pay-book entry");
  // Amounts cycle through 1 to 5 and every fourth entry is of type 22, which lowers the debt: 1 +
  // 2 + 3 - 4 leaves 2 after the first four.
  for (int i = 0; i < goods; ++i)
    check(insert_row(conn, "DebtGoods",
                     {{"shopId", "S"},
                      {"contactId", "C1"},
                      {"productId", "P1"},
                      {"type", i % 4 == 3 ? 22 : 2},
                      {"amount", 1 + i % 5},
                      {"time", day_time(i)}}),
          "goods entry");
  check(rebuild_contact_debt_side(conn, "S", "C1", 2), "rebuild");
  // With goods = 0 the table is empty and first.front() would read past an empty result, so the
  // chain is computed only when there are entries.
  if (goods > 0) {
    auto first = check(select_rows(conn, "DebtGoods", StoreQuery{.limit = 1, .order = {{"time", false}}}), "first");
    check(recompute_goods_debt(conn, first.front()), "goods chain");
  }
  check(tx.commit(), "commit seed");
}

// ---- hand-written walks ----

// The running debt after one entry, as apply_pay_book_to_debt has it.
double pay_step(std::int64_t type, double amount, bool alive, double x) {
  // A dead entry leaves the balance as it was, but the walk still writes that carried balance into
  // its row.
  if (!alive) return x;
  if (type == 1 || type == 2)
    x += amount;
  else if (type == 11 || type == 22 || type == 33 || type == 44)
    x -= amount;
  else
    return x;
  // Whole balances pass through unchanged; others are rounded to six decimals so that binary
  // fractions do not drift along a long chain: 0.1 + 0.2 is stored as 0.3. The cast needs a
  // balance that fits in 64 bits.
  return x == static_cast<double>(static_cast<std::int64_t>(x)) ? x : std::round(x * 1e6) / 1e6;
}

// Takes the balance of the nearest live entry before the given one, then replays everything after
// that point, the given entry included. The last balance becomes the contact's total and is
// returned for comparison with the store's result.
double hand_pay_walk(DbConn& conn, const Json& entry) {
  // Taken once, so all rows of the walk share one stamp and the loop does no time formatting.
  const std::string now = format_now_iso();
  // The row-value comparison orders by time, then createdAt, then id, so entries with equal times
  // still have one fixed order. It must match the ORDER BY, or LIMIT 1 could pick a row that is
  // not the direct predecessor.
  auto start =
      check(conn.prepare("SELECT debtAmount, time, createdAt, payBookId FROM PayBooks WHERE shopId = ?1 AND "
                         "contactId = ?2 AND type IN (2, 22, 44) AND aliveStatus = 1 AND payBookId <> ?3 AND "
                         "(time, createdAt, payBookId) < (?4, ?5, ?3) ORDER BY time DESC, createdAt DESC, payBookId "
                         "DESC LIMIT 1"),
            "prepare start");
  start.bind(1, "S").bind(2, "C1").bind(3, entry["payBookId"].get<std::string>());
  start.bind(4, entry["time"].get<std::string>()).bind(5, entry["createdAt"].get<std::string>());
  double x = 0;
  // These values stand when no earlier entry exists, as with kEarly: the balance starts at 0 and
  // the 1970 time sorts before all seeded times, so the walk covers the whole book.
  std::string st = "1970-01-01T00:00:00.000Z", sc = st, sid;
  if (check(start.step(), "start")) {
    x = start.real(0);
    st = start.text(1);
    sc = start.text(2);
    sid = start.text(3);
  }
  // Unlike the start query this one does not filter on aliveStatus but selects it, because dead
  // rows are rewritten too and pay_step has to know which they are.
  auto walk = check(conn.prepare("SELECT payBookId, type, amount, aliveStatus FROM PayBooks WHERE shopId = ?1 AND "
                                 "contactId = ?2 AND type IN (2, 22, 44) AND payBookId <> ?3 AND "
                                 "(time, createdAt, payBookId) > (?4, ?5, ?3) ORDER BY time, createdAt, payBookId"),
                    "prepare walk");
  // The bounds are those of the start row, not of the inserted entry; binding the entry's own key
  // would leave the entry out of the walk.
  walk.bind(1, "S").bind(2, "C1").bind(3, sid).bind(4, st).bind(5, sc);
  auto update =
      check(conn.prepare("UPDATE PayBooks SET debtAmount = ?1, updatedAt = ?2 WHERE payBookId = ?3"), "prepare update");
  // Rows are updated while the walk is still open on the same table. That works because the update
  // touches only debtAmount and updatedAt, neither of which is part of the walk's filter or order.
  while (check(walk.step(), "walk")) {
    x = pay_step(walk.int64(1), walk.real(2), walk.int64(3) != 0, x);
    // The id is a view into the walk's current row, so the update has to run before the walk steps
    // again.
    update.bind(1, x).bind(2, now).bind(3, walk.text_view(0));
    check(update.run(), "update");
  }
  auto total = check(conn.prepare("UPDATE Contacts SET debtFromBuyer = ?1, updatedAt = ?2 WHERE contactId = ?3"),
                     "prepare total");
  total.bind(1, x).bind(2, now).bind(3, "C1");
  check(total.run(), "total");
  return x;
}

// The same walk for the chain of one contact and one product, but in two passes: balances are
// gathered first and written afterwards, because only the end of the walk shows which row is the
// latest.
double hand_goods_walk(DbConn& conn, const Json& entry) {
  const std::string now = format_now_iso();
  auto start = check(conn.prepare("SELECT debtAmount, time, createdAt, debtGoodsId FROM DebtGoods WHERE shopId = ?1 "
                                  "AND contactId = ?2 AND productId = ?3 AND aliveStatus = 1 AND debtGoodsId <> ?4 "
                                  "AND (time, createdAt, debtGoodsId) < (?5, ?6, ?4) ORDER BY time DESC, createdAt "
                                  "DESC, debtGoodsId DESC LIMIT 1"),
                     "prepare goods start");
  start.bind(1, "S").bind(2, "C1").bind(3, "P1").bind(4, entry["debtGoodsId"].get<std::string>());
  start.bind(5, entry["time"].get<std::string>()).bind(6, entry["createdAt"].get<std::string>());
  double x = 0;
  std::string st = "1970-01-01T00:00:00.000Z", sc = st, sid;
  if (check(start.step(), "goods start")) {
    x = start.real(0);
    st = start.text(1);
    sc = start.text(2);
    sid = start.text(3);
  }
  auto walk = check(conn.prepare("SELECT debtGoodsId, type, amount, aliveStatus FROM DebtGoods WHERE shopId = ?1 AND "
                                 "contactId = ?2 AND productId = ?3 AND debtGoodsId <> ?4 AND "
                                 "(time, createdAt, debtGoodsId) > (?5, ?6, ?4) ORDER BY time, createdAt, debtGoodsId"),
                    "prepare goods walk");
  walk.bind(1, "S").bind(2, "C1").bind(3, "P1").bind(4, sid).bind(5, st).bind(6, sc);
  std::vector<std::pair<std::string, double>> balances;
  while (check(walk.step(), "goods walk")) {
    const std::int64_t type = walk.int64(1);
    const double q = walk.real(2);
    // The signs differ from pay_step: here type 11 adds and type 1 subtracts, there it is the
    // reverse. Any other type, like a dead row, carries the balance on.
    if (walk.int64(3) != 0) x += (type == 2 || type == 11) ? q : (type == 1 || type == 22) ? -q : 0;
    balances.emplace_back(walk.text(0), x);
  }
  // Has to run before the updates below. Run after them, it would also clear the mark just set on
  // the last row, and the totals, which sum only isLatest rows, would come out as 0.
  auto clear = check(conn.prepare("UPDATE DebtGoods SET isLatest = 0, updatedAt = ?1 WHERE shopId = ?2 AND "
                                  "contactId = ?3 AND productId = ?4 AND isLatest = 1"),
                     "prepare clear");
  clear.bind(1, now).bind(2, "S").bind(3, "C1").bind(4, "P1");
  check(clear.run(), "clear");
  auto update = check(conn.prepare("UPDATE DebtGoods SET debtAmount = ?1, isLatest = ?2, updatedAt = ?3 WHERE "
                                   "debtGoodsId = ?4"),
                      "prepare goods update");
  for (std::size_t i = 0; i < balances.size(); ++i) {
    // Only the last balance gets isLatest = 1: with three rows the flags are 0, 0, 1.
    update.bind(1, balances[i].second).bind(2, std::int64_t(i + 1 == balances.size())).bind(3, now);
    update.bind(4, balances[i].first);
    check(update.run(), "goods update");
  }
  // The contact's total sums over its products and the product's over its contacts, counting only
  // positive latest balances. Both read isLatest, so they come after the updates; COALESCE turns
  // the NULL sum of no rows into 0.
  for (const auto& [sql, id] :
       {std::pair{"UPDATE Contacts SET debtGoodsFromBuyer = (SELECT COALESCE(SUM(debtAmount), 0) FROM DebtGoods "
                  "WHERE shopId = ?1 AND contactId = ?2 AND isLatest = 1 AND debtAmount > 0) WHERE contactId = ?2",
                  "C1"},
        std::pair{"UPDATE Products SET debtGoodsFromBuyer = (SELECT COALESCE(SUM(debtAmount), 0) FROM DebtGoods "
                  "WHERE shopId = ?1 AND productId = ?2 AND isLatest = 1 AND debtAmount > 0) WHERE productId = ?2",
                  "P1"}}) {
    auto totals = check(conn.prepare(sql), "prepare totals");
    totals.bind(1, "S").bind(2, id);
    check(totals.run(), "totals");
  }
  return x;
}

// ---- the store's own statements and their plans ----

std::vector<std::string>* g_traced = nullptr;

// SQLite calls this as a statement starts to run, with the statement as the third argument. The
// expanded SQL has the bound values written in, so print_plans can explain the text later without
// binding anything.
int trace_statement(unsigned, void*, void* stmt, void*) {
  // The callback stays registered through the hand rounds as well; a null target is what switches
  // collecting off.
  if (!g_traced) return 0;
  char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
  if (sql) {
    std::string text(sql);
    // Matches the quoted column names of the store's chain queries; the hand-written ones leave
    // the names unquoted. Repeats of the same text, values included, are kept once.
    if (text.find("(\"time\", \"createdAt\"") != std::string::npos &&
        std::find(g_traced->begin(), g_traced->end(), text) == g_traced->end())
      g_traced->push_back(std::move(text));
    // The expanded text is allocated by SQLite and belongs to the caller, so it goes back through
    // sqlite3_free.
    sqlite3_free(sql);
  }
  return 0;
}

// Prints the plan of every traced chain query; false when one of them does
// not search the chain index of its table.
bool print_plans(DbConn& conn, const std::vector<std::string>& statements) {
  bool indexed = true;
  for (const std::string& sql : statements) {
    // A statement that does not read from PayBooks is taken to be a DebtGoods query.
    const bool pay_book = sql.find("FROM \"PayBooks\"") != std::string::npos;
    const std::string index = pay_book ? "PayBooks_shopId_contactId_time_createdAt_payBookId"
                                       : "DebtGoods_shopId_contactId_productId_time_createdAt_debtGoodsId";
    std::printf("  %s\n", sql.substr(0, 160).c_str());
    auto plan = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
    bool uses = false;
    while (check(plan.step(), "plan step")) {
      const std::string detail = plan.text(3);
      std::printf("    %s\n", detail.c_str());
      // Both words are needed: a SCAN may name the same index and still read it from end to end,
      // while a SEARCH seeks to the start of the range.
      if (detail.find("SEARCH") != std::string::npos && detail.find(index) != std::string::npos) uses = true;
    }
    // The loop goes on after a miss, so the plans of all statements are printed before the result
    // is reported.
    indexed = indexed && uses;
  }
  return indexed;
}

struct Timing {
  // Larger than any real time, so the first round always replaces it in std::min.
  double store = 1e30, hand = 1e30;
};

// One round of one book: the early entry inserted, then `walk` timed, then
// everything rolled back. Gives the time and the final balance.
template <class Walk>
std::pair<double, double> timed_round(DbConn& conn, const char* table, const Json& early, Walk&& walk) {
  // Opened before the insert so that the early entry is rolled back together with the walk's
  // updates.
  auto tx = check(Transaction::begin(conn), "begin round");
  // The insert stays outside the timed span. The walks need the returned row rather than `early`,
  // since the hand versions read its id and createdAt, which `early` does not hold.
  const Json entry = check(insert_row(conn, table, early), "early entry");
  const auto start = Clock::now();
  const double balance = walk(entry);
  const double ms = ms_since(start);
  return {ms, balance};  // the transaction rolls back here
}

// Best times of `rounds` store and hand rounds on one book; the store's
// statements of the first round are traced. Stops when the two disagree.
template <class StoreWalk, class HandWalk>
Timing measure_book(DbConn& conn, const char* table, const Json& early, int rounds, std::vector<std::string>& traced,
                    StoreWalk&& store_walk, HandWalk&& hand_walk) {
  Timing best;
  for (int round = 0; round < rounds; ++round) {
    // Tracing expands the text of each statement, which costs time, so only the first store round
    // pays for it; with more rounds the best time can come from an untraced one.
    g_traced = round == 0 ? &traced : nullptr;
    const auto [store_ms, store_balance] = timed_round(conn, table, early, store_walk);
    g_traced = nullptr;
    const auto [hand_ms, hand_balance] = timed_round(conn, table, early, hand_walk);
    // Compared exactly, without a tolerance: the seeded amounts are whole numbers, so both sides
    // should reach the same double.
    if (store_balance != hand_balance) die(std::string("balances differ in ") + table);
    best.store = std::min(best.store, store_ms);
    best.hand = std::min(best.hand, hand_ms);
  }
  return best;
}

}  // namespace

int run(int argc, char** argv) {
  program_name() = "money_debt_bench";
  const int entries = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int goods = argc > 2 ? std::atoi(argv[2]) : 2000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const auto dir = std::filesystem::temp_directory_path() / ("money-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Declared outside the block because the connection lives only inside it, and the result is
  // needed after the database folder has been removed.
  bool indexed = true;
  {
    const std::string key = random_hex_key();
    DbConn conn = check(open_encrypted(dir / "bench.db", key), "open");
    check(sync_schema(conn, key), "schema");
    auto start = Clock::now();
    seed(conn, entries, goods);
    std::printf("%d pay-book and %d goods-debt entries of one contact seeded in %.0f ms\n", entries, goods,
                ms_since(start));

    // Adds 5 at the very start of the chain, so each later balance rises by 5 and every UPDATE
    // writes a changed value.
    const Json early_pay = {{"shopId", "S"}, {"contactId", "C1"}, {"type", 2},
                            {"amount", 5},   {"remain", 5},       {"time", kEarly}};
    const Json early_goods = {{"shopId", "S"}, {"contactId", "C1"}, {"productId", "P1"},
                              {"type", 2},     {"amount", 1},       {"time", kEarly}};
    // Reads one number back as text; a query without a row counts as 0.
    auto latest = [&](const char* sql) { return std::stod(check(conn.query_text(sql), "latest").value_or("0")); };
    std::vector<std::string> traced;
    sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_STMT, trace_statement, nullptr);
    const Timing pay = measure_book(
        conn, "PayBooks", early_pay, rounds, traced,
        [&](const Json& e) {
          // The store's result is read back from the last entry, as the hand walk returns its own
          // final balance. This one query falls within the store's measured time.
          process_debt_amount(conn, e);
          return latest("SELECT debtAmount FROM PayBooks ORDER BY time DESC LIMIT 1");
        },
        [&](const Json& e) { return hand_pay_walk(conn, e); });
    const Timing gds = measure_book(
        conn, "DebtGoods", early_goods, rounds, traced,
        [&](const Json& e) {
          process_debt_goods_amount(conn, e);
          // The book holds one contact and one product, so a single row carries the isLatest mark.
          return latest("SELECT debtAmount FROM DebtGoods WHERE isLatest = 1");
        },
        [&](const Json& e) { return hand_goods_walk(conn, e); });
    sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);

    std::printf("best of %d rounds, one entry dated before all others, every later entry rewritten\n", rounds);
    std::printf("%-26s %10s %10s %7s\n", "recomputation", "store ms", "hand ms", "ratio");
    // A ratio above 1 means the store is slower: 30 ms against 20 ms prints 1.50.
    std::printf("%-26s %10.1f %10.1f %7.2f\n", "process_debt_amount", pay.store, pay.hand, pay.store / pay.hand);
    std::printf("%-26s %10.1f %10.1f %7.2f\n", "process_debt_goods_amount", gds.store, gds.hand, gds.store / gds.hand);
    std::printf("query plans of the start and walk queries:\n");
    // Runs inside the block because explaining the traced statements needs the open connection and
    // its schema.
    indexed = print_plans(conn, traced);
  }
  std::filesystem::remove_all(dir);
  // Checked only after the folder is gone, so a failed plan check leaves no database behind.
  if (!indexed) die("a chain query does not use its index");
  return 0;
}

}  // namespace money_debt_bench

MIREL_BENCH(money_debt,
            "[entries] [goods] [rounds]: process_debt_amount and process_debt_goods_amount over a contact's long "
            "chains against hand-written prepared UPDATEs (prints store/hand ratios and query plans).",
            money_debt_bench::run)

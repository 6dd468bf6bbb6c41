// The dashboard's reminder lists and counters on a shop of 20,000 products
// (half with an expiry date spread over a year), 20,000 contacts (birthdays,
// return-visit and debt-reminder times and debts spread over a year) and
// 100,000 cash-book entries over a year, on one connection opened as the
// server opens its store (memory security on). Each operation is called as
// its route calls it (no HTTP) and, in turn, its statements are run bare on
// the same connection (the same SQL, cells read without building JSON):
//   - the first page of each reminder list and each count route;
//   - the cash-book counters for a month and for a year.
// Prints the medians, the ratios and the query plans of the statements.
//
//   report_counters_bench [rounds=7] [--no-memory-security]
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "hand_page.hpp"
#include "modules/report/counts.hpp"
#include "modules/report/lists.hpp"
#include "store/planner_stats.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace report_counters_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// Builds one synthetic shop in a fresh database, then times each report function against
// hand-written SQL on that same connection. build_shop must run after the schema sync and before
// any measure, since the bare statements and the routes read the same rows. Each Measure pairs a
// route closure with its bare counterpart; run warms both, takes their medians in turn and judges
// them against two limits. A second pass over the same list, after all the timing, calls each
// route again with a statement log attached and prints plans for what it caught.
const Session kShop{"bench-shop", "bench-owner"};
constexpr int kProducts = 20000;
constexpr int kContacts = 20000;
constexpr int kCashBooks = 100000;
constexpr std::int64_t kYearStart = 1704042000000;  // 2024-01-01 at UTC+7
constexpr std::int64_t kDay = 86'400'000;
// "Today": the middle of the year, so every window has rows.
constexpr std::int64_t kToday = kYearStart + 182 * kDay;

// Dereferences the formatter's result without a test, so millis must be a time it can format. Rows
// and query bounds both go through here, which keeps their texts comparable.
std::string at(std::int64_t millis) { return *format_time_millis(millis); }

// Values derive from the row index alone, apart from the generated ids, so each run builds the
// same distribution and row counts stay comparable between runs.
void build_shop(DbConn& conn) {
  // One transaction spans all 160,001 inserts; without it SQLite would commit after each row and
  // the build would take far longer.
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row_only(conn, "Shops", {{"shopId", kShop.shopId}, {"shopName", "Bench"}}), "shop");
  for (int i = 0; i < kProducts; ++i) {
    Json row = {{"productId", generate_uuid()}, {"shopId", kShop.shopId}, {"productName", "SP " + std::to_string(i)},
                {"unit", "Cái"}, {"active", i % 50 != 0}, {"noReservation", i % 7 == 0 ? 2 : 0},
                {"priceImport", 1000 + i}, {"createdAt", at(kYearStart + (i % 365) * kDay)}};
    // Divides before taking the remainder, so consecutive even products fall on consecutive days:
    // i = 734 gives 367 % 366 = day 1. Inactive products (i % 50 == 0) are all even, so 400 of the
    // 10,000 dated products fail the active filter and 9,600 remain.
    if (i % 2 == 0) row["expiryDate"] = at(kYearStart + (i / 2 % 366) * kDay);
    check(insert_row_only(conn, "Products", row, {.new_key = true}), "product");
  }
  for (int i = 0; i < kContacts; ++i) {
    const std::string id = generate_uuid();
    Json row = {{"contactId", id}, {"shopId", kShop.shopId}, {"fullName", "KH " + std::to_string(i)},
                {"phone", "09" + std::to_string(10000000 + i)}, {"active", i % 40 != 0},
                {"noSupply", i % 12 == 0 ? 1 : 0}, {"createdAt", at(kYearStart)}};
    // i is even here and so is 366, so the dates fall on even days only. Day 182, which is kToday,
    // is among them (i = 26 gives 182), so the list of today's returns has rows; changing the step
    // or the modulus could empty it.
    if (i % 2 == 0) row["remindTimeReturn"] = at(kYearStart + (i * 7 % 366) * kDay);
    if (i % 3 == 0) {
      // Only buyer debt is filled in. For example i = 3 owes 4,000.
      row["debtFromBuyer"] = 1000.0 * (1 + i % 97);
      // Half of the debtors get a reminder time: i = 6 has both, i = 3 has a debt with no
      // reminder, so the debt statements meet both cases.
      if (i % 6 == 0) row["remindTimeDebt"] = at(kYearStart + (i * 11 % 366) * kDay);
    }
    check(insert_row_only(conn, "Contacts", row, {.new_key = true}), "contact");
    check(insert_row_only(conn, "DayTrackers",
                          {{"id", generate_uuid()}, {"contactId", id}, {"shopId", kShop.shopId},
                           {"month", 1 + i % 12}, {"day", 1 + i % 28}},
                          {.new_key = true}),
          "birthday");
  }
  // A step of 315,360 ms times 100,000 entries is exactly 365 days, so entries are evenly spaced
  // through the year. A 30-day window from kToday holds 8,219 of them.
  for (int i = 0; i < kCashBooks; ++i)
    check(insert_row_only(conn, "CashBooks",
                          {{"cashBookId", generate_uuid()}, {"shopId", kShop.shopId}, {"employeeId", "E"},
                           {"type", 1 + i % 2}, {"amount", 1000.0 * (1 + i % 50)},
                           {"typeOfMoneyId", i % 3 == 0 ? "bank" : "cash"},
                           {"time", at(kYearStart + static_cast<std::int64_t>(i) * 315'360)}},
                          {.new_key = true}),
          "cash book");
  check(tx.commit(), "commit");
  // Comes after the commit so that the statistics describe the full tables; SQLite chooses plans
  // from them, for the routes and the bare statements alike.
  check(refresh_planner_statistics_after_open(conn), "planner statistics");
}

// The rows of one statement, every cell read as SQLite gives it; gives the
// texts of column `keep` (none when it is -1).
std::vector<SqlValue> bare(DbConn& conn, const std::string& sql, const std::vector<SqlValue>& params, int keep = -1) {
  // Preparing is inside the function, so its cost counts in the bare time on each call.
  auto st = check(conn.prepare(sql), "bare statement");
  st.bind_all(params);
  std::vector<SqlValue> kept;
  while (check(st.step(), "bare step")) {
    // Reads each cell even though the text is dropped; stepping alone would leave out the cost of
    // fetching the columns.
    for (int c = 0; c < st.column_count(); ++c) (void)st.text_view(c);
    if (keep >= 0) kept.emplace_back(st.text(keep));
  }
  sqlite3_reset(st.raw());
  return kept;
}

// Both closures capture run's locals by reference, so a Measure must not outlive that call. The
// route returns its Json, so building the reply is part of its time, while hand gives nothing
// back. table is the name handed to the statement log when the plans are gathered.
struct Measure {
  const char* name;
  std::function<Json()> route;
  std::function<void()> hand;
  const char* table;
};

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int rounds = args.number(0, 7);
  BenchDir dir("report-counters-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  // Creates the tables that build_shop inserts into, so it has to come first.
  check(sync_schema(conn, key), "schema");
  const auto start = Clock::now();
  build_shop(conn);
  std::printf("%d products, %d contacts with birthdays, %d cash-book entries: built in %.1f s; %s\n", kProducts,
              kContacts, kCashBooks, ms_since(start) / 1000, args.settings_label());

  // These strings are captured by reference in the measures below and bound as query bounds.
  // week_ago serves the bare return count, which starts seven days before today, whereas the
  // return list starts at today.
  const std::string shop = kShop.shopId, today = at(kToday), tomorrow = at(kToday + kDay),
                    week_ago = at(kToday - 7 * kDay);
  // This and the next two fragments are left open at the end so that a statement can append
  // further conditions. Their single placeholder is the shop, so shop must be the first bound
  // value.
  const std::string products_where = R"( FROM "Products" WHERE "shopId" = ? AND "active" = 1 AND "expiryDate" IS NOT NULL)";
  const std::string contacts_where = R"( FROM "Contacts" WHERE "shopId" = ? AND "active" = 1)";
  const std::string debt = R"( AND ("debtFromSeller" > 0 OR "debtFromBuyer" > 0))";
  // The cash book from `from` for `days` days (the last millisecond included).
  auto cash_book = [&](std::int64_t from, std::int64_t days) {
    // Both bounds are inclusive, hence the minus one: 30 days from 1 July end at 23:59:59.999 on
    // 30 July, and an entry at midnight on the 31st stays out.
    return CashBookCountInput{{at(from), at(from + days * kDay - 1)}, Json::object()};
  };
  // Computes its bounds with the same formula as cash_book; if one changes, the other must follow
  // or the ratio compares different ranges.
  auto hand_cash_book = [&](std::int64_t from, std::int64_t days) {
    const std::vector<SqlValue> p = {shop, at(from), at(from + days * kDay - 1)};
    const std::string where = R"( FROM "CashBooks" WHERE ("shopId" = ?) AND ("time" >= ? AND "time" <= ?))";
    bare(conn, R"(SELECT "type", SUM("amount"), COUNT("cashBookId"))" + where + R"( GROUP BY "type")", p);
    // Nets each kind of money by adding type 1 and subtracting the rest. From the built rows, i =
    // 2 adds 3,000 cash and i = 1 takes 2,000 off, leaving +1,000 for the two.
    bare(conn, R"(SELECT "typeOfMoneyId", SUM("amount" * (CASE WHEN "type" = 1 THEN 1 ELSE -1 END)))" + where +
                   R"( GROUP BY "typeOfMoneyId")", p);
  };
  // The three arms are whole months strictly between the ends, the tail of the first month and the
  // head of the last. For 15 June to 15 July the first arm matches nothing, the second takes June
  // from the 15th and the third July up to the 15th. Parameters are numbered because each month is
  // used twice but bound once.
  const std::string birthday_cond = R"((("month" > ?1 AND "month" < ?3) OR ("month" = ?1 AND "day" >= ?2) OR ("month" = ?3 AND "day" <= ?4)))";
  const std::vector<SqlValue> birthday_params = {std::int64_t{6}, std::int64_t{15}, std::int64_t{7}, std::int64_t{15}, shop};

  const std::vector<Measure> measures = {
      {"product/listRemindExpire (2, page 1)",
       [&] { return check(list_expiry_reminders(conn, kShop, {0, today, std::nullopt, 2}), "expiry list"); },
       [&] {
         bare(conn, R"(SELECT "productId", "productName", "unit", "ratioToBaseUnit", "unitBase", "expiryDate", "internalNote")" +
                        products_where + R"( AND "expiryDate" > ? ORDER BY "expiryDate" ASC NULLS LAST, "createdAt" DESC NULLS FIRST LIMIT 20)",
              {shop, today});
       },
       "Products"},
      {"product/countRemindExpire",
       [&] { return check(count_expiry_reminders(conn, kShop, {today, std::nullopt}), "expiry count"); },
       [&] { bare(conn, R"(SELECT "expiryDate")" + products_where, {shop}); }, "Products"},
      {"contact/listRemindBirthdays (page 1)",
       [&] { return check(list_birthday_reminders(conn, kShop, {0, 6, 15, 7, 15}), "birthdays"); },
       [&] {
         // Keeps column 1, the contactId, because the next statement looks up the contacts of this
         // page by those ids.
         const std::vector<SqlValue> ids =
             bare(conn, R"(SELECT "id", "contactId", "month", "day" FROM "DayTrackers" WHERE "shopId" = ?5 AND )" +
                            birthday_cond + R"( ORDER BY "month" ASC, "day" ASC NULLS LAST LIMIT 20 OFFSET 0)",
                  birthday_params, 1);
         // One placeholder is made per id, so the count follows the page size. The rows come back
         // in no set order, which does not matter as they are dropped.
         bare(conn, R"(SELECT "phone", "fullName", "contactId", "textNote" FROM "Contacts" WHERE "contactId" IN ()" +
                        make_sql_placeholders(ids.size()) + ")",
              ids);
         // Counts the whole window without the page limit, using the same condition and parameters
         // as the page above.
         bare(conn, R"(SELECT COUNT(*) FROM "DayTrackers" WHERE "shopId" = ?5 AND )" + birthday_cond, birthday_params);
       },
       "DayTrackers"},
      {"contact/listRemindReturns (1, page 1)",
       [&] { return check(list_return_reminders(conn, kShop, {{0, today, 1}, today, today}), "returns"); },
       [&] {
         // The range is half-open: a reminder at today's midnight is in, one at tomorrow's is out.
         bare(conn, R"(SELECT "phone", "fullName", "contactId", "remindNote", "remindTimeReturn")" + contacts_where +
                        R"( AND "remindTimeReturn" >= ? AND "remindTimeReturn" < ? ORDER BY "remindTimeReturn" ASC NULLS LAST, "createdAt" DESC NULLS FIRST LIMIT 20)",
              {shop, today, tomorrow});
       },
       "Contacts"},
      {"contact/countRemindReturn",
       [&] { return check(count_return_reminders(conn, kShop, today), "return count"); },
       [&] { bare(conn, R"(SELECT "remindTimeReturn")" + contacts_where + R"( AND "remindTimeReturn" >= ?)", {shop, week_ago}); },
       "Contacts"},
      {"contact/listRemindPayBooks (4, page 1)",
       [&] { return check(list_debt_reminders(conn, kShop, {0, today, 4}), "debts"); },
       [&] {
         // A NULL reminder time fails the comparison, so debtors without a reminder, such as i =
         // 3, do not appear.
         bare(conn, R"(SELECT "phone", "fullName", "contactId", "debtFromBuyer", "debtFromSeller", "remindTimeDebt", "lastTimePayBook")" +
                        contacts_where + debt +
                        R"( AND "remindTimeDebt" < ? ORDER BY "remindTimeDebt" ASC NULLS LAST, "createdAt" DESC NULLS FIRST LIMIT 20)",
              {shop, today});
       },
       "Contacts"},
      {"contact/countRemind",
       [&] { return check(count_debt_reminders(conn, kShop, today), "debt count"); },
       [&] { bare(conn, R"(SELECT "remindTimeDebt")" + contacts_where + debt, {shop}); }, "Contacts"},
      {"paybook/countStatistic",
       [&] { return check(count_money_debts(conn, kShop), "money debts"); },
       [&] {
         // One pass gives three counts and two sums, treating amounts below 0.000001 as no debt.
         // The sums have no ELSE, so rows under the limit yield NULL and are skipped; with no
         // seller debt in this shop that SUM is NULL, and COALESCE turns it into 0.
         bare(conn, R"(SELECT SUM(CASE WHEN "debtFromBuyer" >= 0.000001 OR "debtFromSeller" >= 0.000001 THEN 1 ELSE 0 END), SUM(CASE WHEN "debtFromBuyer" >= 0.000001 THEN 1 ELSE 0 END), SUM(CASE WHEN "debtFromSeller" >= 0.000001 THEN 1 ELSE 0 END), COALESCE(SUM(CASE WHEN "debtFromBuyer" >= 0.000001 THEN "debtFromBuyer" END), 0), COALESCE(SUM(CASE WHEN "debtFromSeller" >= 0.000001 THEN "debtFromSeller" END), 0))" +
                        contacts_where,
              {shop});
       },
       "Contacts"},
      {"contact/countCustomerAndProvider",
       [&] { return check(count_customers_and_suppliers(conn, kShop), "contact kinds"); },
       [&] {
         // Splits the 19,500 active contacts by noSupply: 1,500 land in group 2 and 18,000 in
         // group 1.
         bare(conn, R"(SELECT CASE WHEN "noSupply" > 0 THEN 2 ELSE 1 END AS "k", COUNT("contactId"))" + contacts_where +
                        R"( GROUP BY "k")", {shop});
       },
       "Contacts"},
      {"sellOrder/statisticPreOrder",
       [&] { return check(pre_order_totals(conn, kShop), "pre-orders"); },
       [&] {
         // Every seventh product has a reservation of 2, so i = 7 adds 2 x 1,007 = 2,014 to the
         // last sum. The other products are dropped by the filter and not summed as zeros.
         bare(conn, R"(SELECT SUM("noReservation"), SUM("noArriving"), COUNT("productId"), SUM("noReservation" * "priceImport") FROM "Products" WHERE "shopId" = ? AND "active" = 1 AND "noReservation" > 0)",
              {shop});
       },
       "Products"},
      {"cashbook/countStatistic (month)",
       [&] { return check(count_cash_book(conn, kShop, cash_book(kToday, 30)), "cash month"); },
       [&] { hand_cash_book(kToday, 30); }, "CashBooks"},
      {"cashbook/countStatistic (year)",
       [&] { return check(count_cash_book(conn, kShop, cash_book(kYearStart, 366)), "cash year"); },
       [&] { hand_cash_book(kYearStart, 366); }, "CashBooks"},
  };

  std::printf("%-40s %10s %10s %7s\n", "operation", "route ms", "bare ms", "ratio");
  bool goals = true;
  for (const Measure& m : measures) {
    (void)m.route();
    // Together with the route call above, an untimed run of each side, so that neither median
    // carries the cost of a first read.
    m.hand();
    // The wrapper gives the bare side a return value, as the route has one.
    auto [route_ms, hand_ms] = alternating_medians(rounds, m.route, [&] { m.hand(); return 0; });
    // A bare time of zero gives ratio 0 and avoids the division; the ratio goal then counts as met
    // and only the 50 ms limit decides.
    const double ratio = hand_ms > 0 ? route_ms / hand_ms : 0;
    // Both limits must hold: 20 ms against 10 ms bare is well under 50 ms but misses at 2.0x.
    const bool met = route_ms <= 50 && ratio <= 1.5;
    goals = goals && met;
    std::printf("%-40s %10.2f %10.2f %6.2fx%s\n", m.name, route_ms, hand_ms, ratio, met ? "" : "  <- goal missed");
  }

  std::printf("\nquery plans of the statements each operation ran:\n");
  for (const Measure& m : measures) {
    // A new log for each measure keeps one route's statements apart from the next. Logging waits
    // for this second loop so that it adds nothing to the timed runs.
    TableStatementLog log(m.table);
    log.attach(conn);
    (void)m.route();
    // Detached before the plans are printed and before log goes out of scope at the end of this
    // turn.
    TableStatementLog::detach(conn);
    std::printf("  %s\n", m.name);
    (void)print_list_plans(conn, log.sql);
  }
  std::printf("\n%s\n", goals ? "every goal met (at most 50 ms, at most 1.5x bare)" : "some goals missed");
  // Missed goals show only in the printed text; the exit status does not reflect them.
  return 0;
}

}  // namespace report_counters_bench

MIREL_BENCH(report_counters,
            "[rounds]: the reminder lists' first pages and the count routes (cash book over a month and a year) "
            "on 20,000 products, 20,000 contacts and 100,000 cash-book entries, against their statements run bare "
            "(prints ratios and query plans).",
            report_counters_bench::run)

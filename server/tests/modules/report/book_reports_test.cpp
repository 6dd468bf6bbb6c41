// The cash-book, stock-movement and debt reports through HTTP on rows of a
// small shop: the sums per type and kind, both charts across bucket kinds,
// the goods-debt and money-debt actors with their records and totals, the
// refusals, and closed entries (a cancelled sale's debt among them) left
// out of every debt report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/report/debt_contact_groups.hpp"
#include "modules/report/debt_reports.hpp"
#include "query_plan.hpp"
#include "report_books_fixture.hpp"
#include "store/json_rows.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Checks report answers against sums worked out by hand or against SQL kept beside the tests. The
// HTTP tests seed a few rows into a shop of their own and compare the JSON answers, so every
// expected number can be traced to a seeded row. The tests in debt_contact_groups_test go below
// HTTP: seed fills a database, in_memory and statements answer the same question, and the two
// texts must be equal. Where in_memory gives no value, the report itself is compared with the
// statements instead. Each test builds its own shop or database, so none depends on another having
// run.
const std::string kMay6 = "2024-05-06T02:00:00.000Z";
// The colons are percent-encoded because this text is pasted into a URL. The range covers 6 and 7
// May to the last millisecond.
const std::string kTwoDays = "startTime=2024-05-06T00%3A00%3A00.000Z&endTime=2024-05-07T23%3A59%3A59.999Z";

// The rent of 7 dates from 1 April, outside kTwoDays, so the two-day payments stay at 40 and that
// entry shows up only in the year's chart.
TEST(CashBookReports, SumsPerTypeAndCategoryAndChartBuckets) {
  BooksShop shop;
  shop.seed_all("CashBooks", {{{"type", 1}, {"classifyId", "sale"}, {"amount", 100}, {"time", kMay6}},
                              {{"type", 1}, {"classifyId", "sale"}, {"amount", 50}, {"time", "2024-05-07T02:00:00.000Z"}},
                              {{"type", 2}, {"classifyId", "rent"}, {"amount", 40}, {"time", "2024-05-06T03:00:00.000Z"}},
                              {{"type", 2}, {"classifyId", "rent"}, {"amount", 7}, {"time", "2024-04-01T03:00:00.000Z"}}});
  // Receipts of one category add up across days, 100 + 50 = 150, while type keeps receipts and
  // payments in separate rows.
  const TJson report = shop.report("/notify/report/cashbook?" + kTwoDays);
  EXPECT_EQ(report, (TJson{{"error", nullptr},
                           {"data",
                            {{{"type", 1}, {"classifyId", "sale"}, {"totalAmount", 150}},
                             {{"type", 2}, {"classifyId", "rent"}, {"totalAmount", 40}}}}}));
  // A start without an end is accepted, and a period with no entries answers an empty array, not
  // null.
  EXPECT_EQ(shop.report("/notify/report/cashbook?startTime=2030-01-01T00%3A00%3A00.000Z")["data"], TJson::array());

  // The range closes the path so that the calls below can append an interval. With interval=hour
  // the receipts of 100 and 50, a day apart but both at 02:00, share one bucket, and the payment
  // at 03:00 makes the second, hence two rows.
  const std::string chart = "/notify/report/cashbook/dataChartV39?clientGMTOffset=0&" + kTwoDays;
  // Two days: day buckets; receipts and payments of one day are two rows.
  EXPECT_EQ(shop.report(chart)["data"],
            (TJson{{{"type", 1}, {"timeNormal", "2024-05-06T00:00:00.000Z"}, {"amount", 100}},
                   {{"type", 2}, {"timeNormal", "2024-05-06T00:00:00.000Z"}, {"amount", 40}},
                   {{"type", 1}, {"timeNormal", "2024-05-07T00:00:00.000Z"}, {"amount", 50}}}));
  // Hours of the day, placed on the server's day (7 May); a weekday is no
  // kind of a two-day span, so the day stays.
  EXPECT_EQ(SalesShop::column(shop.report(chart + "&interval=hour")["data"], "timeNormal"),
            (Texts{R"("2024-05-07T02:00:00.000Z")", R"("2024-05-07T03:00:00.000Z")"}));
  EXPECT_EQ(shop.report(chart + "&interval=weekday")["data"].size(), 3u);
  // A year's span: months of the local zone (UTC+7 by the offset -7).
  const TJson months = shop.report(
      "/notify/report/cashbook/dataChartV39?clientGMTOffset=-7&startTime=2024-01-01T00%3A00%3A00.000Z&endTime=2024-12-31T00%3A00%3A00.000Z");
  // The entry of 1 April 03:00 UTC is 10:00 local time, and local April begins at 17:00 UTC on 31
  // March. May likewise begins on 30 April at 17:00 UTC and appears twice, once for receipts and
  // once for payments.
  EXPECT_EQ(SalesShop::column(months["data"], "timeNormal"),
            (Texts{R"("2024-03-31T17:00:00.000Z")", R"("2024-04-30T17:00:00.000Z")", R"("2024-04-30T17:00:00.000Z")"}));
  EXPECT_EQ(SalesShop::column(months["data"], "amount"), (Texts{"7", "150", "40"}));

  // The chart refuses a request with no parameters at all, whereas the sums above do without an
  // end; the whole body is compared, message included.
  EXPECT_EQ(shop.get("/notify/report/cashbook/dataChartV39"), (TJson{{"error", "validate"}, {"ms", "Dữ liệu không hợp lệ"}}));
  EXPECT_EQ(shop.get("/notify/report/cashbook?startTime=soon"), kValidate);
  EXPECT_EQ(shop.get("/notify/report/cashbook/dataChartV39?clientGMTOffset=x"), kValidate);
}

TEST(StockMovementReports, SumsPerDirectionAndKindAndTheChart) {
  BooksShop shop;
  // The same instant closes the range below. The second movement lies exactly on it and the fourth
  // one millisecond after it, which pins the bound as inclusive.
  const std::string end = "2024-05-06T09:00:00.000Z";
  shop.seed_all("WareHouses", {{{"type", 1}, {"action", 2}, {"netAmount", 100}, {"time", kMay6}},
                               {{"type", 1}, {"action", 2}, {"netAmount", 50}, {"time", end}},
                               {{"type", 0}, {"action", 5}, {"netAmount", nullptr}, {"time", kMay6}},
                               {{"type", 0}, {"action", 5}, {"netAmount", 9}, {"time", "2024-05-06T09:00:00.001Z"}}});
  const std::string range = "startTime=2024-05-06T00%3A00%3A00.000Z&endTime=2024-05-06T09%3A00%3A00.000Z";
  TJson rows = shop.report("/notify/report/warehouse/importExport?" + range)["data"];
  // The rows are sorted here because the order of this answer is not under test; one row per type
  // makes the type a sufficient key.
  std::sort(rows.begin(), rows.end(), [](const TJson& a, const TJson& b) { return a["type"] < b["type"]; });
  // The movement at exactly the end counts; a value-less one counts a turn.
  EXPECT_EQ(rows, (TJson{{{"type", 0}, {"action", 5}, {"totalNetAmount", nullptr}, {"totalTurn", 1}},
                         {{"type", 1}, {"action", 2}, {"totalNetAmount", 150}, {"totalTurn", 2}}}));
  // With no interval given, a span of nine hours falls into hour buckets, again placed on 7 May.
  // The missing amount stays null instead of turning into 0, and the late movement of 9 would have
  // added a type 0 row at 09:00.
  EXPECT_EQ(shop.report("/notify/report/warehouse/importExportDataChartV39?clientGMTOffset=0&" + range)["data"],
            (TJson{{{"type", 0}, {"timeNormal", "2024-05-07T02:00:00.000Z"}, {"totalNetAmount", nullptr}},
                   {{"type", 1}, {"timeNormal", "2024-05-07T02:00:00.000Z"}, {"totalNetAmount", 100}},
                   {{"type", 1}, {"timeNormal", "2024-05-07T09:00:00.000Z"}, {"totalNetAmount", 50}}}));
  EXPECT_EQ(shop.get("/notify/report/warehouse/importExportDataChartV39?x=1").value("error", ""), "validate");
}

// Adds a second contact and both debt books to the shop. The base is built first, then other, then
// the constructor body runs, so buyer, tea and other all exist before the rows that refer to them.
struct DebtBooksShop : BooksShop {
  std::string other = create_contact({{"fullName", "Anh Tú"}, {"phone", "0901000003"}});
  DebtBooksShop() {
    // Type 2 counts as out, types 1 and 22 as in. The third row carries no aliveStatus and its 5
    // is still expected in the sums; only the explicit 0 of the last row takes an entry out. That
    // row's 100 is large enough to upset every total if it leaked in.
    seed_all("DebtGoods", {{{"type", 2}, {"amount", 3}, {"contactId", buyer}, {"productId", tea}, {"employeeId", session.ownerId}, {"time", kMay6}, {"aliveStatus", 1}},
                           {{"type", 22}, {"amount", 1}, {"contactId", buyer}, {"productId", tea}, {"time", kMay6}, {"aliveStatus", 1}},
                           {{"type", 1}, {"amount", 5}, {"contactId", other}, {"productId", session.shopId}, {"time", kMay6}},
                           {{"type", 2}, {"amount", 100}, {"contactId", other}, {"productId", tea}, {"time", kMay6}, {"aliveStatus", 0}}});
    // The buyer has the larger debt and the other contact the later one, so sorting by time and
    // sorting by remainder give different orders. The closed 999 and the type 22 entry must stay
    // out of the default report.
    seed_all("PayBooks", {{{"type", 2}, {"amount", 100}, {"paid", 30}, {"remain", 70}, {"contactId", buyer}, {"time", kMay6}, {"aliveStatus", 1}, {"note", "n1"}},
                          {{"type", 2}, {"amount", 20}, {"paid", 0}, {"remain", 20}, {"contactId", other}, {"time", "2024-05-06T05:00:00.000Z"}, {"aliveStatus", 1}},
                          {{"type", 2}, {"amount", 999}, {"paid", 0}, {"remain", 999}, {"contactId", other}, {"time", kMay6}, {"aliveStatus", 0}},
                          {{"type", 22}, {"amount", 8}, {"paid", 8}, {"remain", 0}, {"contactId", buyer}, {"time", kMay6}, {"aliveStatus", 1}}});
  }
};

TEST(DebtReports, GoodsDebtPerActorCountsLiveEntriesOnly) {
  DebtBooksShop shop;
  const TJson contacts = shop.report("/notify/report/debtGoods/contact");
  // The order of the keys is part of the answer, and comparing the values alone would not catch a
  // change in it.
  EXPECT_EQ(keys_in_order(contacts), (Texts{"error", "result", "array", "total"}));
  // The closed 100 of Tú is left out: +5 first, then Hoa's 1 - 3.
  EXPECT_EQ(contacts["result"], (TJson{{{"out", 0}, {"in", 5}, {"change", 5}, {"contactId", shop.other}},
                                       {{"out", 3}, {"in", 1}, {"change", -2}, {"contactId", shop.buyer}}}));
  // The totals add up both groups: out 0 + 3, in 5 + 1, change 5 - 2 = 3.
  EXPECT_EQ(contacts["total"], (TJson{{"out", 3}, {"in", 6}, {"change", 3}, {"totalGroupBy", 2}}));
  EXPECT_EQ(contacts["array"].size(), 2u);
  // The default order is by change, largest first; ASC turns it round.
  EXPECT_EQ(SalesShop::column(shop.report("/notify/report/debtGoods/contact?sortType=ASC")["result"], "change"),
            (Texts{"-2", "5"}));
  // The second page carries a null total; the sums over all groups come with the first.
  EXPECT_EQ(shop.report("/notify/report/debtGoods/contact?page=2")["total"], nullptr);

  const TJson products = shop.report("/notify/report/debtGoods/product?sortBy=out");
  // Tea leads with 3 out against 0. The other row was booked under the shop's own id as its
  // product, and the array names that id as the repair service.
  EXPECT_EQ(SalesShop::column(products["result"], "productId"), (Texts{'"' + shop.tea + '"', '"' + shop.session.shopId + '"'}));
  EXPECT_EQ(SalesShop::column(products["array"], "productName"), (Texts{R"("Trà")", R"("DỊCH VỤ SỬA CHỮA")"}));
  const TJson people = shop.report("/notify/report/debtGoods/employee");
  // Only the first seeded entry names an employee, so one name comes back although other live
  // entries have none.
  EXPECT_EQ(SalesShop::column(people["array"], "nameUserInShop"), (Texts{R"("Chủ Shop")"}));
  EXPECT_EQ(shop.report("/notify/report/debtGoods/contact?" + filter_of({{"contactId", shop.buyer}}))["result"].size(), 1u);

  // Names are matched by exact case, so Contact and asc are refused, and amount is no column of
  // the grouped goods report.
  for (const char* bad : {"/notify/report/debtGoods/Contact", "/notify/report/debtGoods/contact?sortBy=amount",
                          "/notify/report/debtGoods/contact?page=x", "/notify/report/debtGoods/contact?sortType=asc"})
    EXPECT_EQ(shop.get(bad), kValidate) << bad;
}

TEST(DebtReports, MoneyDebtByTransactionAndContactCountLiveEntriesOnly) {
  DebtBooksShop shop;
  const TJson entries = shop.report("/notify/report/debt/transaction");
  // Without a type the report takes type 2, newest first: the 20 of 05:00 precedes the 100 of
  // 02:00.
  EXPECT_EQ(SalesShop::column(entries["result"], "amount"), (Texts{"20", "100"}));
  EXPECT_EQ(keys_in_order(entries["result"][1]),
            (Texts{"payBookId", "time", "type", "contactId", "amount", "paid", "remain", "note", "aliveStatus"}));
  EXPECT_EQ(entries["array"], TJson::array());
  // 100 + 20, 30 + 0 and 70 + 20. Counting the type 22 entry would make the first sum 128.
  EXPECT_EQ(entries["total"], (TJson{{"totalAmount", 120}, {"totalPaid", 30}, {"totalRemain", 90}, {"totalGroupBy", 2}}));
  EXPECT_EQ(SalesShop::column(shop.report("/notify/report/debt/transaction?sortBy=amount&sortType=ASC")["result"], "amount"),
            (Texts{"20", "100"}));

  // Tú's closed 999 no longer inflates the contact's debt.
  const TJson contacts = shop.report("/notify/report/debt/contact?sortBy=totalRemain");
  // The buyer leads with 70 against 20. Were the closed entry counted, the other contact would owe
  // 1019 and come first.
  EXPECT_EQ(contacts["result"][0], (TJson{{"totalTransaction", 1}, {"totalAmount", 100}, {"totalPaid", 30}, {"totalRemain", 70},
                                          {"lastTime", kMay6}, {"contactId", shop.buyer}}));
  EXPECT_EQ(contacts["result"][1]["totalAmount"], 20);
  EXPECT_EQ(contacts["total"]["totalAmount"], 120);
  EXPECT_EQ(contacts["total"]["totalGroupBy"], 2);
  EXPECT_EQ(SalesShop::column(contacts["array"], "fullName").size(), 2u);

  // The encoded spaces around 22 are trimmed before the type is read.
  EXPECT_EQ(SalesShop::column(shop.report("/notify/report/debt/transaction?type=%2022%20")["result"], "amount"), (Texts{"8"}));
  // A number with a zero fraction passes as the whole type, while 2.5 below is refused.
  EXPECT_EQ(SalesShop::column(shop.report("/notify/report/debt/transaction?type=2.0")["result"], "amount"), (Texts{"20", "100"}));
  // The sort columns belong to the actor: time is refused for contacts and lastTime for
  // transactions.
  for (const char* bad : {"/notify/report/debt/transaction?type=3", "/notify/report/debt/transaction?type=2.5",
                          "/notify/report/debt/transaction?type=ab", "/notify/report/debt/customer",
                          "/notify/report/debt/contact?sortBy=time", "/notify/report/debt/transaction?sortBy=lastTime"})
    EXPECT_EQ(shop.get(bad), kValidate) << bad;
}

TEST(DebtReports, ACancelledSalesClosedDebtLeavesTheContactReport) {
  BooksShop shop;
  // A sale of 50000 with 20000 paid leaves the debt of 30000 expected below, and proves that the
  // report showed the entry before the cancellation.
  const TJson sale = shop.created(shop.sale(shop.buyer, {BooksShop::line(shop.tea, 1, 50000)},
                                            {{"moneyPay", 20000}, {"moneyFromCustomer", 20000}}));
  const std::string path = "/notify/report/debt/contact";
  EXPECT_EQ(shop.report(path)["result"][0]["totalRemain"], 30000);
  // Cancelling the completed sale closes its debt entry (aliveStatus 0).
  const TJson cancelled = shop.post("/sellOrder/updateStatus", {{"orderId", sale["orderId"]},
                                                               {"statusOfOrder", 6},
                                                               {"time", "2024-05-07T02:45:00.000Z"},
                                                               {"typeOfMoneyId", kCashMoney}});
  // The fallback text makes a missing error key fail too, so success has to be an explicit null.
  ASSERT_EQ(cancelled.value("error", TJson("?")), nullptr) << cancelled.dump();
  const std::vector<Json> debts =
      shop.rows("PayBooks", {StoreFilter::Eq("contactId", shop.buyer), StoreFilter::Eq("type", 2)});
  // The entry is kept and marked closed, neither deleted nor joined by a second one of type 2, so
  // the report has to leave it out by its aliveStatus.
  ASSERT_EQ(debts.size(), 1u);
  EXPECT_EQ(debts[0]["aliveStatus"], 0);
  EXPECT_EQ(shop.report(path)["result"], TJson::array());
  EXPECT_EQ(shop.report(path)["total"]["totalGroupBy"], 0);
}

}  // namespace

// The money-debt report per contact grouped in memory must answer what its
// grouped statements give, to the last bit and in their order: fractions of
// mixed magnitudes, null amounts and contacts, closed and other-type
// entries, ties on every order term (broken in the contacts' order), both
// directions, two pages; a value the exact sums cannot take sends the
// report to the statements, and so does a filter.
namespace debt_contact_groups_test {

using namespace mirel;
using namespace mirel::test;

namespace {

// The four placeholders are bound in the order shop, type, start, end. A null aliveStatus counts
// as live, and both time bounds are inclusive.
constexpr const char* kConditions =
    R"( FROM "PayBooks" t WHERE t."shopId" = ? AND t."type" = ? AND COALESCE(t."aliveStatus", 1) = 1 )"
    R"(AND t."time" >= ? AND t."time" <= ?)";
// A SUM over nulls alone is null, not 0, and the grouping in memory has to keep that difference.
constexpr const char* kSums =
    R"(COUNT(t."payBookId") AS "totalTransaction", SUM(t."amount") AS "totalAmount", SUM(t."paid") AS "totalPaid", )"
    R"(SUM(t."remain") AS "totalRemain", MAX(t."time") AS "lastTime")";

// 900 entries of S1 over June for 31 contacts (c0..c29 and null), types 2
// and 1, some closed, amounts of mixed magnitudes and signs, some null;
// contacts c20..c29 alike (one entry each at one time, whole amounts), so
// that every order term has ties; and S2's.
void seed(DbConn& conn) {
  // Neighbouring rows differ widely in size: i = 1 gives 919 / 7 * 0.01, about 1.3, and i = 2
  // gives 838 / 7 * 1e6, about 1.2e8, so a careless addition shows in the last digits. The second
  // insert runs from c29 down to c20, against the contacts' order, so ties left in insertion order
  // would come out wrong.
  ASSERT_TRUE(conn.exec(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 899) )"
      R"(INSERT INTO "PayBooks" ("payBookId", "shopId", "type", "aliveStatus", "contactId", "amount", "paid", )"
      R"("remain", "time") )"
      R"(SELECT 'p' || i, CASE WHEN i % 37 = 0 THEN 'S2' ELSE 'S1' END, CASE WHEN i % 7 = 0 THEN 1 ELSE 2 END, )"
      R"(CASE i % 11 WHEN 0 THEN 0 WHEN 1 THEN NULL ELSE 1 END, )"
      R"(CASE WHEN i % 31 = 30 THEN NULL ELSE 'c' || (i % 20) END, )"
      R"(CASE WHEN i % 17 = 0 THEN NULL ELSE ((i * 7919) % 1000) / 7.0 * (CASE i % 4 WHEN 0 THEN 1 WHEN 1 THEN )"
      R"(1e-2 WHEN 2 THEN 1e6 ELSE -3e3 END) END, ((i * 31) % 97) / 3.0, ((i * 13) % 89) * 0.1, )"
      R"('2024-06-' || printf('%02d', 1 + i % 30) || 'T' || printf('%02d', (i * 5) % 24) || ':00:00.000Z' FROM n; )"
      R"(INSERT INTO "PayBooks" ("payBookId", "shopId", "type", "contactId", "amount", "paid", "remain", "time") )"
      R"(SELECT 'q' || i, 'S1', 2, 'c' || (29 - i), 50.0, 20.0, 30.0, '2024-06-12T08:00:00.000Z' FROM )"
      R"((WITH RECURSIVE m(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM m WHERE i < 9) SELECT i FROM m))"));
}

// These are column aliases of kSums, since statements puts them into ORDER BY as they stand.
constexpr const char* kTerms[] = {"lastTime", "totalTransaction", "totalAmount", "totalPaid", "totalRemain"};

struct Ask {
  const char* start;
  const char* end;
};
// A range cut inside days, the whole of June, and a month without entries, where there are no
// groups but still a total row. The second test takes June by its position, so it has to stay at
// index 1.
constexpr Ask kRanges[] = {{"2024-06-03T17:00:00.000Z", "2024-06-27T16:59:59.999Z"},
                           {"2024-06-01T00:00:00.000Z", "2024-06-30T23:59:59.999Z"},
                           {"2025-01-01T00:00:00.000Z", "2025-01-31T00:00:00.000Z"}};

// Builds the expected answer in SQL. Pages count from 0 and hold 20 groups, so the 31 groups of
// June fill one page and leave 11 for the next.
std::string statements(DbConn& conn, const Ask& r, const char* term, bool ascending, std::int64_t page) {
  const std::vector<SqlValue> values = {std::string("S1"), std::int64_t{2}, std::string(r.start), std::string(r.end)};
  // Nulls rank above every value in both directions: last when ascending, first when descending.
  const std::string order = std::string(" ORDER BY \"") + term + (ascending ? "\" ASC NULLS LAST" : "\" DESC NULLS FIRST");
  Json rows = query_json_rows(conn,
                              std::string("SELECT ") + kSums + R"(, t."contactId" AS "contactId")" + kConditions +
                                  R"( GROUP BY t."contactId")" + order + " LIMIT 20 OFFSET " + std::to_string(page * 20),
                              values)
                  .value();
  Json total;
  // Only page 0 has totals; for later pages total stays null. COUNT(DISTINCT) skips the null
  // contact, so June has 31 groups but a totalGroupBy of 30.
  if (page == 0)
    total = query_json_first_row(conn, std::string("SELECT ") + kSums +
                                           R"(, COUNT(DISTINCT t."contactId") AS "totalGroupBy")" + kConditions,
                                 values)
                .value();
  // Comparing the printed text makes the test strict: numbers are written with enough digits to
  // tell doubles apart, and row order and key order count as well.
  return Json{rows, total}.dump();
}

// An empty result means that debt_contact_groups declined the period, which differs from an answer
// with no groups.
std::optional<std::string> in_memory(DbConn& conn, const Ask& r, const char* term, bool ascending,
                                     std::int64_t page) {
  auto got = debt_contact_groups(conn, {"S1", 2, r.start, r.end, term, ascending, page}).value();
  if (!got) return std::nullopt;
  return Json{Json(got->first), got->second}.dump();
}

// Runs 3 ranges, 5 order terms, 2 directions and 2 pages, 60 comparisons in all; the trace names
// the one that failed.
void expect_statements_answers(DbConn& conn) {
  for (const Ask& r : kRanges)
    for (const char* term : kTerms)
      for (bool ascending : {false, true})
        for (std::int64_t page : {0, 1}) {
          SCOPED_TRACE(std::string(r.start) + " " + term + (ascending ? " ASC" : " DESC") + " page " +
                       std::to_string(page));
          const std::optional<std::string> got = in_memory(conn, r, term, ascending, page);
          // This has to be an ASSERT because the next line dereferences the value.
          ASSERT_TRUE(got.has_value());
          EXPECT_EQ(*got, statements(conn, r, term, ascending, page));
        }
}

// Goes through the query reader and the report itself, one level above in_memory, so the choice
// between grouping in memory and the statements is exercised too.
Json report(DbConn& conn, const std::vector<std::pair<std::string, std::string>>& params) {
  QueryParams query;
  for (const auto& [k, v] : params) {
    query.first.emplace(k, v);
    query.all.emplace_back(k, v);
  }
  return money_debt_report(conn, Session{"S1", "owner"}, read_money_debt_query("contact", query).value()).value();
}

TEST(DebtContactGroups, TheGroupsAndTotalsAreTheStatementsToTheLastBit) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn);
  expect_statements_answers(db.conn);
  // The index alone, on its condition; and the route takes this road.
  const std::vector<std::string> traced = traced_statements(db.conn, [&] {
    (void)report(db.conn, {{"startTime", "2024-06-01T00:00:00.000Z"}, {"endTime", "2024-06-30T23:59:59.999Z"}});
  });
  // Guards the use of traced[0], the first statement the report ran.
  ASSERT_FALSE(traced.empty());
  // COVERING means the entries are read from the index alone; a needed column absent from it would
  // send SQLite to the table and change this text. SQLite prints the inclusive bounds as plain >
  // and <.
  EXPECT_NE(query_plan(db.conn, traced[0])
                .find(std::string("SEARCH PayBooks USING COVERING INDEX ") + std::string(kDebtContactIndexName) +
                      " (shopId=? AND type=? AND time>? AND time<?)"),
            std::string::npos)
      << query_plan(db.conn, traced[0]);
  // No other statement over the entries reads the index.
  EXPECT_EQ(query_plan(db.conn, std::string("SELECT ") + kSums + kConditions).find("PayBooks_debts_"),
            std::string::npos);
  // The listing of single entries has the same conditions but must keep to another path. The name
  // is searched as a literal prefix, so renaming the index means changing it here as well, or the
  // check would pass without testing anything.
  EXPECT_EQ(query_plan(db.conn, std::string(R"(SELECT t."payBookId", t."amount")") + kConditions +
                                    R"( ORDER BY t."time" DESC NULLS FIRST LIMIT 20)")
                .find("PayBooks_debts_"),
            std::string::npos);
}

TEST(DebtContactGroups, ValuesTheExactSumsCannotTakeAndFiltersGoToTheStatements) {
  SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
  seed(db.conn);
  const Ask& month = kRanges[1];
  // Each case is one SQL tuple pasted into the insert below, so text and blob values keep their
  // storage class.
  const struct {
    const char* what;
    const char* values;  // contactId, amount
  } odd[] = {{"a text amount", "('c1', 'abc')"},
             {"a tiny amount", "('c1', 1e-9)"},
             {"a huge amount", "('c1', 2e12)"},
             {"a contact that is a blob", "(X'07', 5.0)"}};
  for (const auto& c : odd) {
    SCOPED_TRACE(c.what);
    // The odd row belongs to S1, has type 2 and lies in mid June, so it meets the conditions of
    // the report. column1 and column2 are SQLite's own names for the columns of VALUES.
    ASSERT_TRUE(db.conn.exec(std::string(R"(INSERT INTO "PayBooks" ("payBookId", "shopId", "type", "contactId", )"
                                         R"("amount", "time") SELECT 'odd', 'S1', 2, column1, column2, )"
                                         R"('2024-06-15T12:00:00.000Z' FROM (VALUES )") +
                             c.values + ")"));
    // One such entry makes the grouping give up the whole period, not merely the contact it
    // belongs to.
    EXPECT_FALSE(in_memory(db.conn, month, "lastTime", false, 0).has_value());
    // No order or page is passed, so the defaults must match the statements called with lastTime,
    // descending, page 0.
    const Json answer = report(db.conn, {{"startTime", month.start}, {"endTime", month.end}});
    // Only the result and the total are kept, the same pair that statements prints.
    const std::string got = Json{answer["result"], answer["total"]}.dump();
    EXPECT_EQ(got, statements(db.conn, month, "lastTime", false, 0));
    // Removing the row lets the next odd value be tested alone.
    ASSERT_TRUE(db.conn.exec(R"(DELETE FROM "PayBooks" WHERE "payBookId" = 'odd')"));
  }
  // A contact's filter reads that contact's entries by the statement.
  const std::vector<std::string> traced = traced_statements(db.conn, [&] {
    // The filter is plain JSON here, not percent-encoded, because the parameters skip the URL.
    const Json answer = report(db.conn, {{"startTime", month.start},
                                         {"endTime", month.end},
                                         {"filter", R"({"contactId":"c3"})"}});
    EXPECT_EQ(answer["result"].size(), 1u);
    EXPECT_EQ(answer["result"][0]["contactId"], "c3");
  });
  // Checks every statement the filtered report ran, whichever of them reads the entries.
  for (const std::string& sql : traced) EXPECT_EQ(sql.find("PayBooks_debts_"), std::string::npos) << sql;
}

}  // namespace

}  // namespace debt_contact_groups_test

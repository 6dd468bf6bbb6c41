// The report module's counters, reminder lists and fixed routes through
// HTTP: shapes and key order on an empty and a filled shop, the windows of
// each list agreeing with its count, both forms of "validate", and the two
// mended faults (a missing repair counter adds 0 to the total; a huge page
// gives an empty page).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../shop_settings/seeded_shop.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// What a handler answers to a value it cannot read; the test of both forms sets it against the
// shorter reply of the required-parameter layer.
const TJson kValidate = refusal(kInvalidDataMessage);
constexpr const char* kToday = "2024-03-09T17:00:00.000Z";  // the start of 10 March at UTC+7
// The instant of kToday with its colons encoded for a query string. The two must be changed
// together, since rows are stored with one and asked for with the other.
constexpr const char* kTodayParam = "2024-03-09T17%3A00%3A00.000Z";

class ReportRoutesTest : public SeededShopTest {
 protected:
  // Read from the session of the running fixture, so that seeded rows belong to the shop whose
  // token the requests carry.
  const std::string& shop() const { return fx.session.shopId; }

  // Runs SQL on the server's database (rows no route of the module writes).
  void exec(const std::string& sql) {
    DbConn db = open_server_db(*fx.server);
    auto done = db.exec(sql);
    // A fatal check leaves just this helper: the test itself goes on, with the failure already
    // recorded.
    ASSERT_TRUE(done) << done.error().text();
  }
  // The expiry is TJson so that it can be null. The createdAt has a parameter of its own because
  // it orders products with the same expiry.
  void product(const std::string& id, const TJson& expiry, bool active = true, const char* created = "2024-01-01T00:00:00.000Z") {
    insert("Products", Json{{"productId", id}, {"shopId", shop()}, {"productName", id}, {"active", active},
                            {"expiryDate", expiry}, {"createdAt", created}});
  }
  // The three assignments come after the caller's fields and overwrite them, so the id is also the
  // name. Debts that are not given read back as 0 in the replies.
  void contact(const std::string& id, Json fields) {
    fields["contactId"] = id;
    fields["shopId"] = shop();
    fields["fullName"] = id;
    insert("Contacts", fields);
  }
  // Gives null when the reply has no data; the check above has then usually failed, but does not
  // stop the test.
  TJson data(const std::string& path) {
    TJson reply = fx.get(path);
    EXPECT_TRUE(ok(reply)) << path << " " << reply.dump();
    return reply.value("data", TJson());
  }
  std::vector<std::string> ids(const TJson& rows, const char* key) {
    std::vector<std::string> out;
    for (const TJson& row : rows) out.push_back(row.value(key, std::string("?")));
    return out;
  }
};

// Replies are compared as dumped text, so the order of the keys and the difference between 0 and
// null are part of the check. Most sums over nothing are 0, but statisticPreOrder gives null sums
// beside a totalProduct of 0, and the return list has a null count where the birthday list has 0.
TEST_F(ReportRoutesTest, EmptyShopAnswersEveryRouteInItsShape) {
  const std::string range = "?startTime=2024-01-01&endTime=2024-12-31";
  const std::string today = std::string("?startOfToday=") + kTodayParam;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/notify/debtGoods/countStatistic", R"({"error":null,"data":{"totalDebtBuyerAmount":0,"totalDebtSellerAmount":0}})"},
      {"/notify/paybook/countStatistic",
       R"({"error":null,"data":{"0":{"count":0},"2":{"count":0,"sum":0},"1":{"count":0,"sum":0},"5":{"count":0,"sum":0},"6":{"count":0,"sum":0}}})"},
      {"/notify/cashbook/countStatistic" + range,
       R"({"error":null,"data":[{"type":1,"sum":0,"count":0},{"type":2,"sum":0,"count":0}],"resultByMoney":[]})"},
            // The set-up leaves the walk-in customer.
      {"/notify/contact/countCustomerAndProvider",
       R"({"error":null,"data":{"count":[{"typeOfContact":1,"count":1}],"rows":[{"typeOfContact":1,"count":1}]}})"},
      {"/notify/sellOrder/statisticPreOrder",
       R"({"error":null,"data":{"totalReservation":null,"totalArriving":null,"totalProduct":0,"totalMoney":null}})"},
      {"/notify/sellOrder/countRepairOrder" + range,
       R"({"error":null,"data":[{"statusOfOrder":"00","quantity":0},{"statusOfOrder":"05","quantity":0},{"statusOfOrder":"04","quantity":0},{"statusOfOrder":"4111","quantity":0},{"statusOfOrder":"06","quantity":0},{"statusOfOrder":"02","quantity":0}]})"},
      {"/notify/sellOrder/countStatus" + range,
       R"({"error":null,"data":[{"statusOfOrder":5,"quantity":0},{"statusOfOrder":3,"quantity":0},{"statusOfOrder":1,"quantity":0},{"statusOfOrder":4,"quantity":0},{"statusOfOrder":6,"quantity":0},{"statusOfOrder":2,"quantity":0}]})"},
      {"/notify/warehouse/statisticMoney" + range,
       R"({"error":null,"data":[{"type":1,"totalNetAmount":0,"totalCount":0},{"type":0,"totalNetAmount":0,"totalCount":0},{"type":2,"totalNetAmount":0,"totalCount":0}]})"},
      {"/notify/warehouse/countStatistic",
       R"({"error":null,"data":{"costWH":0,"noWHQuantity":0,"noProduct":0,"noCodeDisableInventory":0,"noCodeDisableInventoryStocking":0,"noCodeEnableInventory":0,"noCodeEnableInventoryCanSale":0,"noCodeEnableInventoryStocking":0}})"},
      {std::string("/notify/product/listRemindExpire?remindStatus=1&endOfToday=") + kTodayParam, R"({"error":null,"products":[]})"},
      {std::string("/notify/product/countRemindExpire?endOfToday=") + kTodayParam, R"({"error":null,"data":{"1":0,"2":0,"4":0}})"},
      {"/notify/contact/listRemindBirthdays?startMonth=1&startDay=1&endMonth=12&endDay=31", R"({"error":null,"results":[],"count":0})"},
      {"/notify/contact/listRemindReturns" + today + "&remindStatus=1", R"({"error":null,"contacts":[],"count":null})"},
      {"/notify/contact/countRemindReturn" + today, R"({"error":null,"data":{"1":0,"2":0,"4":0}})"},
      {"/notify/contact/listRemindPayBooks" + today + "&remindStatus=1", R"({"error":null,"paybooks":[]})"},
      {"/notify/contact/countRemind" + today, R"({"error":null,"data":{"1":0,"2":0,"3":0,"4":0}})"},
  };
  // Each path is asked twice, with the session's token and without; the second must be refused as
  // "not auth" whatever its parameters.
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(fx.get(path).dump(), expected) << path;
    EXPECT_EQ(fx.server->get(path), TJson({{"error", "not auth"}})) << path;
  }
}

// The nine paths cover bounds that are missing or do not parse, a missing remindStatus or day,
// page 0 and a custom time of "x". A page of " 1" is refused as well, so the space is not trimmed
// away. The last request has no contactId and gets the bare form, with the message under "ms".
TEST_F(ReportRoutesTest, BothFormsOfValidate) {
  // A reader inside a handler: the code "validate" through error_response.
  for (const char* path : {"/notify/cashbook/countStatistic?startTime=2024-01-01",
                           "/notify/sellOrder/countStatus?startTime=2024-01-01&endTime=later",
                           "/notify/warehouse/statisticMoney?endTime=2024-01-01",
                           "/notify/product/listRemindExpire?endOfToday=2024-01-01",
                           "/notify/product/listRemindExpire?page=0&endOfToday=2024-01-01&remindStatus=1",
                           "/notify/contact/listRemindBirthdays?startMonth=1&startDay=1&endMonth=2",
                           "/notify/contact/listRemindReturns?startOfToday=2024-01-01&remindStatus=5&endCustomTime=x",
                           "/notify/contact/listRemindPayBooks?page=%201&startOfToday=2024-01-01&remindStatus=1",
                           "/notify/contact/countRemind"})
    EXPECT_EQ(fx.get(path), kValidate) << path;
  // The required-parameter layer answers on its own, before any handler.
  EXPECT_EQ(fx.get("/notify/sellOrder/loadClosestSellPriceOfProducts"),
            TJson({{"error", "validate"}, {"ms", kInvalidDataMessage}}));
}

TEST_F(ReportRoutesTest, DebtAndBookCounters) {
  // Only rows marked isLatest count. A positive amount goes to the buyer total and a negative one
  // to the seller total without its sign: 5 and -3 give 5 and 3, and the 100 of g3 is passed over.
  insert("DebtGoods", Json{{"debtGoodsId", "g1"}, {"shopId", shop()}, {"isLatest", true}, {"debtAmount", 5}});
  insert("DebtGoods", Json{{"debtGoodsId", "g2"}, {"shopId", shop()}, {"isLatest", true}, {"debtAmount", -3}});
  insert("DebtGoods", Json{{"debtGoodsId", "g3"}, {"shopId", shop()}, {"isLatest", false}, {"debtAmount", 100}});
  EXPECT_EQ(data("/notify/debtGoods/countStatistic").dump(), R"({"totalDebtBuyerAmount":5,"totalDebtSellerAmount":3})");

  // Owes on both sides, so it adds 1 to each entry of the paybook counters, with 10.5 in the buyer
  // sums and 2 in the seller sums.
  contact("both", {{"debtFromBuyer", 10.5}, {"debtFromSeller", 2}});
  // A debt this small is treated as none: it raises no count and leaves the sum at exactly 10.5.
  contact("tiny", {{"debtFromBuyer", 0.0000005}});
  contact("gone", {{"debtFromBuyer", 7}, {"active", false}});
  contact("supplier", {{"noSupply", 3}});
  EXPECT_EQ(data("/notify/paybook/countStatistic").dump(),
            R"({"0":{"count":1},"2":{"count":1,"sum":10.5},"1":{"count":1,"sum":2},"5":{"count":1,"sum":10.5},"6":{"count":1,"sum":2}})");
  // Type 1 counts three: the walk-in customer, "both" and "tiny". The inactive contact is left
  // out, and noSupply puts "supplier" under type 2 instead. The same rows appear under both keys.
  EXPECT_EQ(data("/notify/contact/countCustomerAndProvider").dump(),
            R"({"count":[{"typeOfContact":1,"count":3},{"typeOfContact":2,"count":1}],"rows":[{"typeOfContact":1,"count":3},{"typeOfContact":2,"count":1}]})");

  auto book = [&](const char* id, int type, double amount, const char* time, const char* money) {
    insert("CashBooks", Json{{"cashBookId", id}, {"shopId", shop()}, {"type", type}, {"amount", amount},
                             {"time", time}, {"typeOfMoneyId", money}, {"employeeId", "E"}});
  };
  book("c1", 2, 40, "2024-02-01T00:00:00.000Z", "cash");
  book("c2", 2, 10, "2024-02-29T16:59:59.999Z", "bank");  // exactly endTime: counted
  book("c3", 1, 99, "2024-03-01T00:00:00.000Z", "cash");  // after the range
  // The end is given as a bare date, and it does not reach midnight UTC of that day: c3, at
  // exactly that instant, is already outside.
  const std::string range = "/notify/cashbook/countStatistic?startTime=2024-02-01T00:00:00.000Z&endTime=2024-03-01";
  TJson reply = fx.get(range);
  // Types found in the range come first, and a missing one is appended with zeros. That is why
  // type 2 leads here but type 1 leads in an empty shop.
  EXPECT_EQ(reply["data"].dump(), R"([{"type":2,"sum":50,"count":2},{"type":1,"sum":0,"count":0}])");
  std::vector<std::string> money;
  for (const TJson& row : reply["resultByMoney"]) money.push_back(row.dump());
  // The rows per kind of money are sorted first because their order is not part of the check.
  // Amounts of type 2 are subtracted there, so 40 in cash shows as -40.
  std::sort(money.begin(), money.end());
  EXPECT_EQ(money, (std::vector<std::string>{R"({"typeOfMoneyId":"bank","totalMoney":-10})",
                                             R"({"typeOfMoneyId":"cash","totalMoney":-40})"}));
  // The filter is {"type":[1]} once decoded. The one entry of type 1 is c3, outside the range, so
  // both types come back as zeros.
  EXPECT_EQ(fx.get(range + "&filter=%7B%22type%22%3A%5B1%5D%7D")["data"].dump(),
            R"([{"type":1,"sum":0,"count":0},{"type":2,"sum":0,"count":0}])");
  // A type that is not a list, an empty list and text that is not JSON each leave the counters
  // unfiltered instead of causing a refusal.
  for (const char* ignored : {"&filter=%7B%22type%22%3A2%7D", "&filter=%7B%22type%22%3A%5B%5D%7D", "&filter=nojson"})
    EXPECT_EQ(fx.get(range + ignored)["data"], reply["data"]) << ignored;
}

TEST_F(ReportRoutesTest, OrderAndWarehouseCounters) {
  // Sets the shop's stored counters directly, with nulls and a negative among them, to show which
  // routes pass such values on and which replace them.
  exec("UPDATE Shops SET noRepairOrderNew = 2, noRepairOrderCancel = 2, noRepairOrderDone = 2, "
       "noRepairOrderFixing = 2, noRepairOrderFixed = NULL, noPreOrder = NULL, noRejectOrder = -1, costWH = 2.5, "
       "noWHQuantity = NULL");
  const std::string range = "?startTime=2024-12-31&endTime=2024-01-01";  // the order of the bounds is not checked
  // A missing repair counter counts as 0 in the total as in its own entry.
  EXPECT_EQ(data("/notify/sellOrder/countRepairOrder" + range).dump(),
            R"([{"statusOfOrder":"00","quantity":8},{"statusOfOrder":"05","quantity":2},{"statusOfOrder":"04","quantity":2},{"statusOfOrder":"4111","quantity":0},{"statusOfOrder":"06","quantity":2},{"statusOfOrder":"02","quantity":2}])");
  // Unlike the repair route, this one passes counters on as stored: noRejectOrder stays -1 and the
  // missing noPreOrder stays null.
  EXPECT_EQ(data("/notify/sellOrder/countStatus" + range).dump(),
            R"([{"statusOfOrder":5,"quantity":0},{"statusOfOrder":3,"quantity":-1},{"statusOfOrder":1,"quantity":0},{"statusOfOrder":4,"quantity":0},{"statusOfOrder":6,"quantity":0},{"statusOfOrder":2,"quantity":null}])");
  // The stored null of noWHQuantity also comes through unchanged.
  EXPECT_EQ(data("/notify/warehouse/countStatistic").dump(),
            R"({"costWH":2.5,"noWHQuantity":null,"noProduct":0,"noCodeDisableInventory":0,"noCodeDisableInventoryStocking":0,"noCodeEnableInventory":0,"noCodeEnableInventoryCanSale":0,"noCodeEnableInventoryStocking":0})");

  // The total is reservation times import price. r1 gives 2 x 1.5 = 3; r2 has no price and adds
  // nothing to the money, but its reservation and the product itself still count. The inactive r3
  // is ignored altogether.
  insert("Products", Json{{"productId", "r1"}, {"shopId", shop()}, {"noReservation", 2}, {"noArriving", 1}, {"priceImport", 1.5}});
  insert("Products", Json{{"productId", "r2"}, {"shopId", shop()}, {"noReservation", 1}, {"priceImport", nullptr}});
  insert("Products", Json{{"productId", "r3"}, {"shopId", shop()}, {"noReservation", 9}, {"active", false}});
  EXPECT_EQ(data("/notify/sellOrder/statisticPreOrder").dump(),
            R"({"totalReservation":3,"totalArriving":1,"totalProduct":2,"totalMoney":3})");

  // The amount is TJson so that a movement without one can be stored.
  auto movement = [&](const char* id, int type, TJson amount, const char* time) {
    insert("WareHouses", Json{{"warehouseId", id}, {"shopId", shop()}, {"type", type}, {"netAmount", amount}, {"time", time}});
  };
  movement("w1", 0, 12.5, "2024-05-01T00:00:00.000Z");
  // Lies exactly on endTime and is counted: 12.5 + 1 = 13.5 from two movements.
  movement("w2", 0, 1, "2024-05-31T00:00:00.000Z");
  movement("w3", 2, nullptr, "2024-05-02T00:00:00.000Z");
  movement("w4", 1, 5, "2024-06-01T00:00:00.000Z");
  // Two kinds of nothing differ here. Type 2 has one movement with a null amount, so its sum is
  // null and its count 1; type 1 has none in the range, as w4 is a day late, and is filled in with
  // zeros.
  EXPECT_EQ(data("/notify/warehouse/statisticMoney?startTime=2024-05-01T00:00:00.000Z&endTime=2024-05-31T00:00:00.000Z").dump(),
            R"([{"type":0,"totalNetAmount":13.5,"totalCount":2},{"type":2,"totalNetAmount":null,"totalCount":1},{"type":1,"totalNetAmount":0,"totalCount":0}])");
}

// The list and the counter share their windows, so the counts below must equal the lengths of the
// lists here. A change to the bounds of one has to be made in the other too.
TEST_F(ReportRoutesTest, ExpiryListAndCountAgree) {
  product("today", kToday);
  product("soon", "2024-03-10T17:00:00.000Z", true, "2024-01-01T00:00:00.000Z");
  // Same expiry as "soon" but created a month later, which puts it first among the two.
  product("soon-newer", "2024-03-10T17:00:00.000Z", true, "2024-02-01T00:00:00.000Z");
  product("far", "2025-01-01T00:00:00.000Z");
  product("past", "2024-03-01T00:00:00.000Z");
  // Expires today, so it would join the first window if inactive products were not left out.
  product("inactive", kToday, false);
  // A product without an expiry date belongs to no window.
  product("none", nullptr);
  const std::string base = std::string("/notify/product/listRemindExpire?endOfToday=") + kTodayParam;
  // Returns just the ids, in the order of the reply, so one comparison covers both the choice of
  // products and their sorting.
  auto listed = [&](const std::string& query) { return ids(fx.get(base + query)["products"], "productId"); };
  EXPECT_EQ(listed("&remindStatus=1"), (std::vector<std::string>{"today"}));
  // Status 3 gives the same list as status 1.
  EXPECT_EQ(listed("&remindStatus=3"), (std::vector<std::string>{"today"}));
  // Nearest expiry first, and the newer product first on a tie.
  EXPECT_EQ(listed("&remindStatus=2"), (std::vector<std::string>{"soon-newer", "soon", "far"}));
  // The endTime closes the open upper end and drops "far" of 2025. In the next check it lies
  // before today, which leaves the window empty but is no error.
  EXPECT_EQ(listed("&remindStatus=2&endTime=2024-12-31"), (std::vector<std::string>{"soon-newer", "soon"}));
  EXPECT_EQ(listed("&remindStatus=2&endTime=2024-01-01"), std::vector<std::string>{});
  EXPECT_EQ(listed("&remindStatus=4"), (std::vector<std::string>{"past"}));
  // Three products fit on the first page, so the second is empty.
  EXPECT_EQ(listed("&remindStatus=2&page=2"), std::vector<std::string>{});
  EXPECT_EQ(listed("&remindStatus=2&page=1e300"), std::vector<std::string>{});  // no overflow of the offset
  // Fixes the fields and their order for one product; those it was stored without show their
  // defaults, such as an empty properties list and a ratio of 1.
  EXPECT_EQ(fx.get(base + "&remindStatus=1")["products"][0].dump(),
            std::string(R"({"productId":"today","productName":"today","properties":[],"unit":null,"ratioToBaseUnit":1,"unitBase":null,"expiryDate":")") +
                kToday + R"(","internalNote":null})");

  const std::string count = std::string("/notify/product/countRemindExpire?endOfToday=") + kTodayParam;
  EXPECT_EQ(data(count).dump(), R"({"1":1,"2":3,"4":1})");
  // The endTime narrows entry 2 alone, from 3 to 2; today's and the expired products are counted
  // without it.
  EXPECT_EQ(data(count + "&endTime=2024-12-31").dump(), R"({"1":1,"2":2,"4":1})");
  EXPECT_EQ(data(count + "&endTime=2024-01-01").dump(), R"({"1":1,"2":0,"4":1})");
  // The browser's form of the same instant gives the same windows.
  EXPECT_EQ(data("/notify/product/countRemindExpire?endOfToday=Sun%20Mar%2010%202024%2000%3A00%3A00%20GMT%2B0700%20(x)").dump(),
            R"({"1":1,"2":3,"4":1})");
  // A stored expiry that does not read as a time counts as 0: expired.
  exec("UPDATE Products SET expiryDate = 'soon' WHERE productId = 'far'");
  // "far" moves from the coming products to the expired ones: entry 2 drops from 3 to 2 and entry
  // 4 rises from 1 to 2.
  EXPECT_EQ(data(count).dump(), R"({"1":1,"2":2,"4":2})");
}

TEST_F(ReportRoutesTest, BirthdayShapes) {
  // Most dates sit on an edge of a range asked for below or one day beyond it, such as 14 and 15
  // March or 10 and 11 May, so a bound that is off by one shows up.
  const std::vector<std::tuple<const char*, int, int>> birthdays = {
      {"mar14", 3, 14}, {"mar15", 3, 15}, {"apr1", 4, 1}, {"may10", 5, 10}, {"may11", 5, 11},
      {"dec20", 12, 20}, {"dec31", 12, 31}, {"jan1", 1, 1}, {"jan10", 1, 10}, {"jan11", 1, 11}, {"jun3", 6, 3}};
  for (const auto& [id, month, day] : birthdays)
    insert("DayTrackers", Json{{"id", id}, {"contactId", std::string("c-") + id}, {"shopId", shop()}, {"month", month}, {"day", day}});
  // A birthday without a contact is still listed, simply without the "Contact" object.
  insert("DayTrackers", Json{{"id", "orphan"}, {"contactId", nullptr}, {"shopId", shop()}, {"month", 6}, {"day", 4}});
  insert("DayTrackers", Json{{"id", "other-shop"}, {"contactId", "x"}, {"shopId", "other"}, {"month", 6}, {"day", 4}});
  // The one birthday whose contact is stored. It is inactive, yet the June reply still includes
  // its details.
  contact("c-jun3", {{"phone", "0901"}, {"textNote", "hi"}, {"active", false}});

  // Returns the ids together with the count, so that the two are checked against each other.
  auto listed = [&](const std::string& range) {
    TJson reply = fx.get("/notify/contact/listRemindBirthdays?" + range);
    EXPECT_TRUE(ok(reply)) << reply.dump();
    return std::make_pair(ids(reply["results"], "id"), reply["count"]);
  };
  // Month and day are compared as a pair: 1 April is inside although its day is below 15, while 14
  // March and 11 May stay out.
  EXPECT_EQ(listed("startMonth=3&startDay=15&endMonth=5&endDay=10"),
            std::make_pair(std::vector<std::string>{"mar15", "apr1", "may10"}, TJson(3)));
  // An end month before the start month runs across New Year, so December comes ahead of January.
  EXPECT_EQ(listed("startMonth=12&startDay=20&endMonth=1&endDay=10"),
            std::make_pair(std::vector<std::string>{"dec20", "dec31", "jan1", "jan10"}, TJson(4)));
  // Within one month an end day before the start day does not wrap around the year; the range is
  // empty, with a count of 0.
  EXPECT_EQ(listed("startMonth=6&startDay=5&endMonth=6&endDay=1"), std::make_pair(std::vector<std::string>{}, TJson(0)));
  // The count belongs to the first page only, and on page 2 it is null.
  EXPECT_EQ(listed("startMonth=6&startDay=1&endMonth=6&endDay=30&page=2").second, TJson());

  // In a range across New Year a month of the second year gets 12 added, so January is 13 and
  // sorts after December. The helper value is part of the reply.
  TJson year_end = fx.get("/notify/contact/listRemindBirthdays?startMonth=12&startDay=31&endMonth=1&endDay=1")["results"];
  EXPECT_EQ(year_end.dump(),
            R"([{"id":"dec31","contactId":"c-dec31","month":12,"day":31,"month_order":12},{"id":"jan1","contactId":"c-jan1","month":1,"day":1,"month_order":13}])");
  // A range within one year has no month_order field.
  TJson june = fx.get("/notify/contact/listRemindBirthdays?startMonth=6&startDay=1&endMonth=6&endDay=30")["results"];
  EXPECT_EQ(june.dump(),
            R"([{"id":"jun3","contactId":"c-jun3","month":6,"day":3,"Contact":{"phone":"0901","fullName":"c-jun3","contactId":"c-jun3","textNote":"hi"}},{"id":"orphan","contactId":null,"month":6,"day":4}])");
}

// The windows are built from startOfToday, 9 March 17:00 UTC. Today runs from that instant up to,
// but not including, the same time next day; overdue goes back seven days, with 2 March 17:00
// still inside.
TEST_F(ReportRoutesTest, ReturnVisitListsAndCountAgree) {
  const std::vector<std::pair<const char*, const char*>> reminders = {
      {"at-start", kToday},                            // today
      {"end-of-day", "2024-03-10T16:59:59.999Z"},      // today
      {"tomorrow", "2024-03-10T17:00:00.000Z"},        // later
      {"week-ago", "2024-03-02T17:00:00.000Z"},        // overdue, within the week
      {"eight-days", "2024-03-01T17:00:00.000Z"},      // in no window
  };
  // The common createdAt leaves the reminder time as the one thing that orders these contacts.
  for (const auto& [id, time] : reminders) contact(id, {{"remindTimeReturn", time}, {"createdAt", "2024-01-01T00:00:00.000Z"}});
  // Reminded today but inactive, so it must be missing from the list and from the count.
  contact("inactive", {{"remindTimeReturn", kToday}, {"active", false}});
  // Without a reminder time a contact is in no window.
  contact("unset", {});

  const std::string base = std::string("/notify/contact/listRemindReturns?startOfToday=") + kTodayParam;
  auto listed = [&](const std::string& query) { return ids(fx.get(base + query)["contacts"], "contactId"); };
  EXPECT_EQ(listed("&remindStatus=1"), (std::vector<std::string>{"at-start", "end-of-day"}));
  EXPECT_EQ(listed("&remindStatus=2"), (std::vector<std::string>{"tomorrow"}));
  EXPECT_EQ(listed("&remindStatus=4"), (std::vector<std::string>{"week-ago"}));
  // Without custom bounds, status 5 finds just the contact at exactly startOfToday; "end-of-day",
  // a moment before the next midnight, is not in it.
  EXPECT_EQ(listed("&remindStatus=5"), (std::vector<std::string>{"at-start"}));
  // With its own bounds, status 5 reaches "eight-days", which the overdue window misses, and lists
  // the earliest first.
  TJson period = fx.get(base + "&remindStatus=5&startCustomTime=2024-03-01&endCustomTime=2024-03-03");
  EXPECT_EQ(ids(period["contacts"], "contactId"), (std::vector<std::string>{"eight-days", "week-ago"}));
  EXPECT_EQ(period["count"], 2);
  // As with birthdays, a later page carries no count.
  EXPECT_EQ(fx.get(base + "&remindStatus=5&page=2")["count"], TJson());
  // The reply has no debt fields, and a contact without extra phones gets an empty list rather
  // than null.
  EXPECT_EQ(fx.get(base + "&remindStatus=1")["contacts"][0].dump(),
            std::string(R"({"phone":null,"address":null,"extraPhones":[],"fullName":"at-start","contactId":"at-start","remindNote":null,"remindTimeReturn":")") +
                kToday + R"("})");
  // "eight-days" is in none of the three entries, so they add up to 4 of the 5 active reminders.
  EXPECT_EQ(data(std::string("/notify/contact/countRemindReturn?startOfToday=") + kTodayParam).dump(),
            R"({"1":2,"2":1,"4":1})");
}

// Contacts are listed when active and owing on at least one side. Status 3 holds those without a
// reminder time, a group the return visits do not have.
TEST_F(ReportRoutesTest, DebtReminderListsAndCountAgree) {
  contact("today", {{"debtFromBuyer", 5}, {"remindTimeDebt", kToday}});
  // Has a seller debt only, which is enough to be listed.
  contact("later", {{"debtFromSeller", 5}, {"remindTimeDebt", "2024-03-11T00:00:00.000Z"}});
  // Eight days overdue and still listed under status 4: the one-week limit of the return visits
  // does not apply to debts.
  contact("long-ago", {{"debtFromBuyer", 1}, {"remindTimeDebt", "2024-03-01T17:00:00.000Z"}});
  contact("no-time", {{"debtFromBuyer", 1}});
  // Neither a zero nor a negative amount counts as a debt, so today's reminder does not bring this
  // contact into the list.
  contact("settled", {{"debtFromBuyer", 0}, {"debtFromSeller", -2}, {"remindTimeDebt", kToday}});
  contact("inactive", {{"debtFromBuyer", 1}, {"remindTimeDebt", kToday}, {"active", false}});

  const std::string base = std::string("/notify/contact/listRemindPayBooks?startOfToday=") + kTodayParam;
  auto listed = [&](const std::string& query) { return ids(fx.get(base + query)["paybooks"], "contactId"); };
  EXPECT_EQ(listed("&remindStatus=1"), (std::vector<std::string>{"today"}));
  EXPECT_EQ(listed("&remindStatus=2"), (std::vector<std::string>{"later"}));
  EXPECT_EQ(listed("&remindStatus=3"), (std::vector<std::string>{"no-time"}));
  EXPECT_EQ(listed("&remindStatus=4"), (std::vector<std::string>{"long-ago"}));
  EXPECT_EQ(fx.get(base + "&remindStatus=1")["paybooks"][0].dump(),
            std::string(R"({"phone":null,"fullName":"today","contactId":"today","debtFromBuyer":5,"debtFromSeller":0,"remindTimeDebt":")") +
                kToday + R"(","lastTimePayBook":null})");
  // Each of the four lists above has one contact, and each entry agrees with its list.
  EXPECT_EQ(data(std::string("/notify/contact/countRemind?startOfToday=") + kTodayParam).dump(),
            R"({"1":1,"2":1,"3":1,"4":1})");
}

// The update and support routes answer without a token, and the two token routes need one but do
// nothing visible with the body.
TEST_F(ReportRoutesTest, FixedRoutes) {
  const TJson update = {{"error", nullptr},
                        {"data",
                         {{"remoteIOSVersion", "0"},
                          {"remoteAndroidVersion", "0"},
                          {"forAll", false},
                          {"keys", TJson::array()},
                          {"needMinVersion", 1},
                          {"forceUpdate", false}}}};
  // The same text with and without a session, so the reply does not depend on who asks.
  EXPECT_EQ(fx.server->get("/notify/updateInfo").dump(), update.dump());
  EXPECT_EQ(fx.get("/notify/updateInfo").dump(), update.dump());
  // Before a support.json is written, each id is an empty string and showInfo is still true.
  EXPECT_EQ(fx.server->get("/notify/support").dump(),
            R"({"error":null,"data":{"FACEBOOK_GROUP_ID":"","MESSENGER_ID":"","YOUTUBE_ID":"","ZALO_ID":"","CONTACT_PHONE":"","showInfo":true}})");
  {
    // The block closes the stream, and so writes the file out, before the next request reads it.
    // The server is already running and has answered once, so the file must not be read just at
    // the start.
    std::ofstream file(fx.server->config_dir() / "vn.mirel.offline" / "support.json");
    file << R"({"CONTACT_PHONE":"+84901234567","ZALO_ID":84901234567,"FACEBOOK_GROUP_ID":"123","other":"x"})";
  }
  // Only known keys with text values are taken over: ZALO_ID is a number in the file and stays
  // empty, and "other" does not appear.
  EXPECT_EQ(fx.server->get("/notify/support").dump(),
            R"({"error":null,"data":{"FACEBOOK_GROUP_ID":"123","MESSENGER_ID":"","YOUTUBE_ID":"","ZALO_ID":"","CONTACT_PHONE":"+84901234567","showInfo":true}})");

  const TJson empty = {{"error", nullptr}};
  // Even a body that is not an object is accepted.
  EXPECT_EQ(fx.server->send("PUT", "/notify/notify/token", TJson("not an object"), fx.token()), empty);
  EXPECT_EQ(fx.del("/notify/notify/removeToken", TJson::object()), empty);
  // Removing a second time gives the same answer, so a client may repeat the call.
  EXPECT_EQ(fx.del("/notify/notify/removeToken", TJson::object()), empty);
  // Without a token both routes refuse, so their fixed success reply is reserved for a session.
  EXPECT_EQ(fx.server->send("PUT", "/notify/notify/token", TJson::object()), TJson({{"error", "not auth"}}));
  EXPECT_EQ(fx.server->send("DELETE", "/notify/notify/removeToken", TJson::object()), TJson({{"error", "not auth"}}));
}

}  // namespace

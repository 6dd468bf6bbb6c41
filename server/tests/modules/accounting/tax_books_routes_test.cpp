// The revenue books, the money book, the tax overview and the tax settings
// through HTTP: each book on an empty quarter and on real sales and a
// return (rates -1 included, a sale at the quarter's last millisecond and
// one at the next quarter's first instant), the openings of the money book
// and its paging, the overview's settings paths and brackets, the type
// checks and merges of the settings objects, and the refusal of a bad
// quarter key by the write routes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sale_return_fixture.hpp"
#include "modules/accounting/tax_overview.hpp"
#include "shop/setting_shop_record.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const TJson kBadKey = refusal("Kỳ khai thuế không hợp lệ. Định dạng đúng là YYYY-Q1 đến YYYY-Q4");
const TJson kLayerValidate = TJson{{"error", "validate"}, {"ms", kInvalidDataMessage}};

// 2024-Q2 at UTC+7: [2024-03-31T17:00:00.000Z, 2024-06-30T17:00:00.000Z).
constexpr const char* kQ1LastMs = "2024-03-31T16:59:59.999Z";
constexpr const char* kQ2FirstInstant = "2024-03-31T17:00:00.000Z";

class TaxBooksRoutesTest : public ::testing::Test, public ReturnShop {
 protected:
  // Opens the tax-data gate, so the accounting listener writes tax lines.
  void open_tax_gate() {
    DbConn conn = open_server_db(*server);
    ASSERT_TRUE(write_setting_shop_field(conn, session.shopId, "taxDataStatus", "completed"));
  }
  // A revenue tax line of an order.
  void tax_line(const std::string& order, const std::string& time, double net, double vat, double tncn,
                const std::string& kind = "Sell_Order") {
    insert("TaxLines", Json{{"shopId", session.shopId}, {"referFromId", order}, {"referFromName", kind},
                            {"productId", order + "-" + std::to_string(net)}, {"time", time}, {"netAmount", net},
                            {"vatRate", vat}, {"tncnRate", tncn}, {"taxMoney", true}});
  }
  std::string dump(const std::string& path) { return get(path).dump(); }
};

TEST_F(TaxBooksRoutesTest, RevenueBooksOnAnEmptyQuarter) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/accounting/s1a?taxTimeKey=2024-Q2", R"({"error":null,"orders":[],"statisticInfo":{"totalOrder":0,"totalNetAmount":null}})"},
      {"/accounting/s2a?taxTimeKey=2024-Q2&vatRate=8&tncnRate=1.5",
       R"({"error":null,"orders":[],"statisticInfo":{"totalOrder":0,"totalNetAmount":null,"vatAmount":0,"tncnAmount":0}})"},
      // Without vatRate nothing matches, and NaN x 0 is no number.
      {"/accounting/s2a?taxTimeKey=2024-Q2&tncnRate=1.5",
       R"({"error":null,"orders":[],"statisticInfo":{"totalOrder":0,"totalNetAmount":null,"vatAmount":null,"tncnAmount":0}})"},
      {"/accounting/s2b?taxTimeKey=2024-Q2&vatRate=8",
       R"({"error":null,"orders":[],"statisticInfo":{"totalOrder":0,"totalNetAmount":null,"vatAmount":0}})"},
      {"/accounting/s2b?taxTimeKey=2024-Q2&page=2", R"({"error":null,"orders":[],"statisticInfo":null})"},
      {"/accounting/s2aTaxAmount?taxTimeKey=2024-Q2", R"({"error":null,"taxAmount":[]})"},
      {"/accounting/s2bTaxAmount?taxTimeKey=2024-Q2", R"({"error":null,"taxAmount":[]})"},
      {"/accounting/statisticConfigRevenue?taxTimeKey=2024-Q2", R"({"error":null,"results":[]})"},
      {"/accounting/overviewTax?taxTimeKey=2024-Q2", R"({"error":null,"data":{"revenue":0,"vatAmount":0,"tncnAmount":0}})"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(dump(path), expected) << path;
    EXPECT_EQ(server->get(path), TJson({{"error", "not auth"}})) << path;
  }
  for (const char* route : {"s1a", "s2a", "s2b", "s2aTaxAmount", "s2bTaxAmount", "statisticConfigRevenue", "overviewTax"})
    for (const char* key : {"", "2024-Q5", "24-Q1"})
      EXPECT_EQ(get(std::string("/accounting/") + route + "?taxTimeKey=" + key), kBadKey) << route << " " << key;
}

TEST_F(TaxBooksRoutesTest, RevenueBooksFromSalesAndAReturn) {
  open_tax_gate();
  const std::string rated = product("Áo", 100, 50000, {{"vatRate", 8}, {"tncnRate", 1.5}});
  const std::string untaxed = product("Vé", 100, 10000, {{"vatRate", -1}, {"tncnRate", 0}});
  TJson first = sold({line(rated, 2, 100000), line(untaxed, 1, 50000)});
  created(sale(customer, {line(rated, 1, 100000)}, {{"time", kQ1LastMs}}));
  TJson first_instant = created(sale(customer, {line(rated, 1, 100000)}, {{"time", kQ2FirstInstant}}));
  TJson back = returned(return_body(first["orderId"], {give_back(first["SellLines"][0], 1, 100000)}));
  const std::string s1 = first["orderId"], s0 = first_instant["orderId"], r = back["orderId"];

  // The sale of the quarter's first instant, the sale and its return half
  // an hour later; the previous quarter's last millisecond and the -1 line
  // stay out.
  TJson s1a = get("/accounting/s1a?taxTimeKey=2024-Q2");
  ASSERT_TRUE(ok(s1a)) << s1a.dump();
  std::vector<std::string> rows;
  for (const TJson& row : s1a["orders"])
    rows.push_back(row["orderId"].get<std::string>() + " " + row["time"].get<std::string>() + " " +
                   row["totalNetAmount"].dump());
  EXPECT_EQ(rows, (std::vector<std::string>{s0 + " " + kQ2FirstInstant + " 100000", s1 + " " + kSaleTime + " 200000",
                                            r + " " + kReturnTime + " -100000"}));
  EXPECT_EQ(keys_of(s1a["orders"][0]), (std::vector<std::string>{"orderId", "time", "totalNetAmount", "Order"}));
  EXPECT_EQ(keys_of(s1a["orders"][0]["Order"]),
            (std::vector<std::string>{"orderId", "orderCode", "optionOrderCode", "kindOfOrder", "metaProducts"}));
  EXPECT_EQ(s1a["orders"][2]["Order"]["kindOfOrder"], -1);
  EXPECT_EQ(s1a["statisticInfo"].dump(), R"({"totalOrder":3,"totalNetAmount":200000})");

  TJson s2a = get("/accounting/s2a?taxTimeKey=2024-Q2&vatRate=8&tncnRate=%201.5%20");
  EXPECT_EQ(s2a["orders"], s1a["orders"]);
  EXPECT_EQ(s2a["statisticInfo"].dump(), R"({"totalOrder":3,"totalNetAmount":200000,"vatAmount":16000,"tncnAmount":3000})");
  TJson s2b = get("/accounting/s2b?taxTimeKey=2024-Q2&vatRate=8");
  EXPECT_EQ(s2b["orders"], s1a["orders"]);
  EXPECT_EQ(s2b["statisticInfo"].dump(), R"({"totalOrder":3,"totalNetAmount":200000,"vatAmount":16000})");
  // The book of rate -1 compares for equality, so it lists the -1 line.
  TJson minus = get("/accounting/s2b?taxTimeKey=2024-Q2&vatRate=-1");
  ASSERT_EQ(minus["orders"].size(), 1u);
  EXPECT_EQ(minus["orders"][0]["totalNetAmount"], 50000);
  EXPECT_EQ(minus["statisticInfo"].dump(), R"({"totalOrder":1,"totalNetAmount":50000,"vatAmount":-500})");
  // A narrowing time filter keeps the sale of May and its return.
  TJson narrowed = get("/accounting/s1a?taxTimeKey=2024-Q2&timeFilter=" +
                       std::string(R"({"startTime":"2024-05-01T00:00:00.000Z","endTime":"2024-12-31T00:00:00.000Z"})"));
  EXPECT_EQ(narrowed["statisticInfo"].dump(), R"({"totalOrder":2,"totalNetAmount":100000})");

  EXPECT_EQ(dump("/accounting/s2aTaxAmount?taxTimeKey=2024-Q2"),
            R"({"error":null,"taxAmount":[{"vatRate":8,"tncnRate":1.5,"totalNetAmount":200000,"totalVAT":16000,"totalTNCN":3000,"totalTax":19000}]})");
  EXPECT_EQ(dump("/accounting/s2bTaxAmount?taxTimeKey=2024-Q2"),
            R"({"error":null,"taxAmount":[{"vatRate":8,"totalNetAmount":200000,"totalVAT":16000,"totalTax":16000}]})");
  // The statistics show the -1 group; the overview leaves it out.
  EXPECT_EQ(dump("/accounting/statisticConfigRevenue?taxTimeKey=2024-Q2"),
            R"({"error":null,"results":[{"vatRate":-1,"tncnRate":0,"totalOrder":1,"totalNetAmount":50000},{"vatRate":8,"tncnRate":1.5,"totalOrder":3,"totalNetAmount":200000}]})");
  EXPECT_EQ(dump("/accounting/overviewTax?taxTimeKey=2024-Q2"),
            R"({"error":null,"data":{"revenue":200000,"vatAmount":16000,"tncnAmount":3000}})");
  // The previous quarter holds the sale of its last millisecond.
  EXPECT_EQ(get("/accounting/s1a?taxTimeKey=2024-Q1")["statisticInfo"].dump(), R"({"totalOrder":1,"totalNetAmount":100000})");
}

TEST_F(TaxBooksRoutesTest, BookPagesAndOrdersWithoutARecord) {
  for (int i = 0; i < 21; ++i) {
    char time[40];
    std::snprintf(time, sizeof time, "2024-05-01T%02d:00:00.000Z", i);
    tax_line("o" + std::to_string(100 + i), time, 10, 8, 1.5);
  }
  // One order with lines at two times gives two rows and counts once.
  tax_line("o100", "2024-05-02T00:00:00.000Z", 5, 8, 1.5);
  TJson first = get("/accounting/s2b?taxTimeKey=2024-Q2&vatRate=8");
  ASSERT_EQ(first["orders"].size(), 20u);
  EXPECT_EQ(first["orders"][0].dump(), R"({"orderId":"o100","time":"2024-05-01T00:00:00.000Z","totalNetAmount":10})");
  EXPECT_EQ(first["statisticInfo"].dump(), R"({"totalOrder":21,"totalNetAmount":215,"vatAmount":17.2})");
  TJson second = get("/accounting/s2b?taxTimeKey=2024-Q2&vatRate=8&page=2");
  ASSERT_EQ(second["orders"].size(), 2u);
  EXPECT_EQ(second["orders"][0]["orderId"], "o120");
  EXPECT_EQ(second["orders"][1].dump(), R"({"orderId":"o100","time":"2024-05-02T00:00:00.000Z","totalNetAmount":5})");
  EXPECT_TRUE(second["statisticInfo"].is_null());
  // A book whose total is negative gets no tax amounts.
  tax_line("back", "2024-05-03T00:00:00.000Z", -1000, 8, 1.5, "Return_Order");
  EXPECT_EQ(get("/accounting/s2a?taxTimeKey=2024-Q2&vatRate=8&tncnRate=1.5")["statisticInfo"].dump(),
            R"({"totalOrder":22,"totalNetAmount":-785})");
}

TEST_F(TaxBooksRoutesTest, OverviewFollowsTheQuarterSettings) {
  tax_line("big", "2024-05-01T00:00:00.000Z", 4e9, 1, 0.5);
  tax_line("free", "2024-05-01T00:00:00.000Z", 7e9, -1, 0.5);
  insert("TaxCosts", Json{{"shopId", session.shopId}, {"taxTimeKey", "2024-Q2"}, {"type", 2}, {"amount", 2e9}});
  const std::string overview = "/accounting/overviewTax?taxTimeKey=2024-Q2";
  EXPECT_EQ(get(overview)["data"].dump(), R"({"revenue":4000000000,"vatAmount":40000000,"tncnAmount":20000000})");
  ASSERT_TRUE(ok(put("/accounting/taxSetting?taxTimeKey=2024-Q2", {{"groupRevenue", 1}})));
  EXPECT_EQ(get(overview)["data"].dump(), R"({"revenue":4000000000,"vatAmount":0,"tncnAmount":0})");
  // Taxed on profit: 15 % of revenue less costs, not of revenue.
  ASSERT_TRUE(ok(put("/accounting/taxSetting?taxTimeKey=2024-Q2", {{"groupRevenue", 2}, {"taxByRevenue", false}})));
  EXPECT_EQ(get(overview)["data"].dump(), R"({"revenue":4000000000,"vatAmount":40000000,"tncnAmount":300000000})");
  ASSERT_TRUE(ok(put("/accounting/taxSetting?taxTimeKey=2024-Q2", {{"groupRevenue", 3}, {"taxByRevenue", true}})));
  EXPECT_EQ(get(overview)["data"]["tncnAmount"], 300000000);
}

TEST(TaxOverviewBrackets, ProfitTaxByBracket) {
  const std::vector<std::pair<double, double>> cases = {
      {-5, 0}, {0, 0}, {1000, 150}, {2999999999, 2999999999 * 0.15}, {3e9, 3e9 * 0.17},
      {5e10 - 1, (5e10 - 1) * 0.17}, {5e10, 1e10}, {1e11, 2e10}};
  for (const auto& [profit, tax] : cases) EXPECT_DOUBLE_EQ(profit_income_tax(profit), tax) << profit;
}

TEST_F(TaxBooksRoutesTest, QuarterSettingsMergeAndRefuseBadKeys) {
  EXPECT_EQ(dump("/accounting/taxSetting?taxTimeKey=2024-Q2"), R"({"error":null,"taxSetting":null})");
  EXPECT_EQ(put("/accounting/taxSetting?taxTimeKey=%202024-Q2%20", {{"groupRevenue", 1}}), TJson({{"error", nullptr}}));
  EXPECT_TRUE(ok(put("/accounting/taxSetting?taxTimeKey=2024-Q2",
                     {{"taxByRevenue", false}, {"id", "moved"}, {"shopId", "other"}, {"taxTimeKey", "2030-Q1"}})));
  TJson stored = get("/accounting/taxSetting?taxTimeKey=2024-Q2")["taxSetting"];
  EXPECT_EQ(keys_of(stored), (std::vector<std::string>{"id", "taxTimeKey", "shopId", "groupRevenue", "taxByRevenue",
                                                       "shopInfo", "createdAt", "updatedAt"}));
  EXPECT_NE(stored["id"], "moved");
  EXPECT_EQ(stored["shopId"], session.shopId);
  EXPECT_EQ(stored["taxTimeKey"], "2024-Q2");
  EXPECT_EQ(stored["groupRevenue"], 1);
  EXPECT_EQ(stored["taxByRevenue"], false);
  EXPECT_EQ(stored["shopInfo"], TJson::object());
  // A body that is no object only renews the row.
  EXPECT_TRUE(ok(put("/accounting/taxSetting?taxTimeKey=2024-Q2", TJson::array({1, 2}))));
  EXPECT_EQ(get("/accounting/taxSetting?taxTimeKey=2024-Q2")["taxSetting"]["groupRevenue"], 1);

  // The write routes refuse a key of another form, and write nothing.
  for (const char* key : {"2025-Q9", "2025-Q0", "x"}) {
    EXPECT_EQ(put(std::string("/accounting/taxSetting?taxTimeKey=") + key, {{"groupRevenue", 1}}), kBadKey) << key;
    EXPECT_EQ(put(std::string("/accounting/updateMoney?typeOfMoneyId=cash&taxTimeKey=") + key, {{"openValue", 1}}),
              kBadKey)
        << key;
    EXPECT_EQ(get(std::string("/accounting/s2eStatistic?taxTimeKey=") + key), kBadKey) << key;
  }
  EXPECT_EQ(rows("TaxSettings", {}).size(), 1u);
  EXPECT_TRUE(rows("TaxSummaryMoneys", {}).empty());
  // Without a key the request layer answers first.
  EXPECT_EQ(put("/accounting/taxSetting?taxTimeKey=", {{"groupRevenue", 1}}), kLayerValidate);
  EXPECT_EQ(get("/accounting/moneySource"), kLayerValidate);
  // A malformed key reads as an empty list.
  EXPECT_EQ(dump("/accounting/moneySource?taxTimeKey=2024-Q9"), R"({"error":null,"moneySource":[]})");
}

TEST_F(TaxBooksRoutesTest, MoneyBookOpeningsTotalsAndPages) {
  set("Shops", "shopId", session.shopId,
      {{"typesOfMoney", Json::array({Json{{"id", "cash"}, {"label", "Tiền mặt"}}, Json{{"id", "bank"}, {"label", "Ngân hàng"}},
                                     Json{{"id", "nolabel"}}})}});
  // The previous year's Q4 closes the cash at 50000; the bank has no row.
  insert("TaxSummaryMoneys", Json{{"shopId", session.shopId}, {"taxTimeKey", "2023-Q4"}, {"typeOfMoneyId", "cash"},
                                  {"label", "Tiền mặt"}, {"endValue", 50000}});
  auto entry = [&](const std::string& source, int type, double amount, const std::string& time, Json extra = {}) {
    Json row{{"shopId", session.shopId}, {"typeOfMoneyId", source}, {"type", type}, {"amount", amount}, {"time", time}};
    if (extra.is_object()) row.update(extra);
    insert("CashBooks", row);
  };
  // 2024-Q1 at UTC+7: [2023-12-31T17:00:00.000Z, 2024-03-31T17:00:00.000Z).
  entry("cash", 1, 100000, "2024-01-10T00:00:00.000Z");
  entry("cash", 2, 30000, "2024-02-10T00:00:00.000Z");
  for (int i = 0; i < 21; ++i) entry("bank", 1, 10, "2024-03-0" + std::to_string(1 + i % 9) + "T00:00:00.000Z");
  // None of these counts.
  entry("cash", 1, 999, "2024-01-11T00:00:00.000Z", {{"validTax", false}});
  entry("cash", 3, 999, "2024-01-11T00:00:00.000Z");
  entry("cash", 1, 999, "2024-03-31T17:00:00.000Z");
  entry("cash", 1, 999, "2023-12-31T16:59:59.999Z");
  entry("cash", 1, 999, "2024-01-11T00:00:00.000Z", {{"shopId", "another"}});

  TJson statistic = get("/accounting/s2eStatistic?taxTimeKey=2024-Q1");
  ASSERT_TRUE(ok(statistic)) << statistic.dump();
  EXPECT_EQ(statistic["statistic"].dump(),
            R"([{"openValue":50000,"importValue":100000,"exportValue":30000,"endValue":120000,"label":"Tiền mặt","openType":0,"taxTimeKey":"2024-Q1","shopId":")" +
                session.shopId +
                R"(","typeOfMoneyId":"cash"},{"openValue":0,"importValue":210,"exportValue":0,"endValue":210,"label":"Ngân hàng","openType":0,"taxTimeKey":"2024-Q1","shopId":")" +
                session.shopId +
                R"(","typeOfMoneyId":"bank"},{"openValue":0,"importValue":0,"exportValue":0,"endValue":0,"label":null,"openType":0,"taxTimeKey":"2024-Q1","shopId":")" +
                session.shopId + R"(","typeOfMoneyId":"nolabel"}])");
  // The stored rows, a source without a label among them.
  TJson stored = get("/accounting/moneySource?taxTimeKey=2024-Q1")["moneySource"];
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(keys_of(stored[0]), (std::vector<std::string>{"id", "shopId", "taxTimeKey", "typeOfMoneyId", "label", "openValue",
                                                          "importValue", "exportValue", "endValue", "openType",
                                                          "createdAt", "updatedAt"}));
  for (const TJson& row : stored)
    if (row["typeOfMoneyId"] == "nolabel") {
      EXPECT_TRUE(row["label"].is_null());
    }

  // Fixed by hand: the bank opens at 500 and keeps it on recomputation; the
  // body cannot move the row.
  TJson money = put("/accounting/updateMoney?taxTimeKey=2024-Q1&typeOfMoneyId=bank",
                    {{"openValue", 500}, {"openType", 1}, {"endValue", 1}, {"typeOfMoneyId", "cash"}});
  ASSERT_TRUE(ok(money)) << money.dump();
  EXPECT_EQ(money["money"]["typeOfMoneyId"], "bank");
  EXPECT_EQ(money["money"]["openValue"], 500);
  EXPECT_EQ(money["money"]["openType"], 1);
  EXPECT_EQ(money["money"]["endValue"], 710);
  EXPECT_EQ(get("/accounting/s2eStatistic?taxTimeKey=2024-Q1")["statistic"][1]["openValue"], 500);
  // Sending an opening with openType 0 is undone by the recomputation.
  EXPECT_EQ(put("/accounting/updateMoney?taxTimeKey=2024-Q1&typeOfMoneyId=cash", {{"openValue", 7}})["money"]["openValue"],
            50000);
  EXPECT_EQ(put("/accounting/updateMoney?taxTimeKey=2024-Q1&typeOfMoneyId=none", TJson::object())["money"], nullptr);

  // Carried: 2024-Q2 opens at 2024-Q1's closing balances.
  TJson next = get("/accounting/s2eStatistic?taxTimeKey=2024-Q2")["statistic"];
  EXPECT_EQ(next[0]["openValue"], 120000);
  EXPECT_EQ(next[1]["openValue"], 710);
  EXPECT_EQ(next[1]["endValue"], 710);

  // The entries of one source, 20 a page, counted on the first page only.
  TJson page1 = get("/accounting/s2e?taxTimeKey=2024-Q1&moneyId=bank");
  EXPECT_EQ(page1["transactions"].size(), 20u);
  EXPECT_EQ(keys_of(page1["transactions"][0]), (std::vector<std::string>{"cashBookId", "time", "amount", "note", "type"}));
  EXPECT_EQ(page1["statisticInfo"].dump(), R"({"totalOrder":21})");
  TJson page2 = get("/accounting/s2e?taxTimeKey=2024-Q1&moneyId=bank&page=2");
  EXPECT_EQ(page2["transactions"].size(), 1u);
  EXPECT_TRUE(page2["statisticInfo"].is_null());
  EXPECT_EQ(dump("/accounting/s2e?taxTimeKey=2024-Q1"), R"({"error":null,"transactions":[],"statisticInfo":{"totalOrder":0}})");
  // Every type is listed; only the totals skip types other than 1 and 2.
  EXPECT_EQ(get("/accounting/s2e?taxTimeKey=2024-Q1&moneyId=cash")["statisticInfo"].dump(), R"({"totalOrder":3})");
}

TEST_F(TaxBooksRoutesTest, ShopTaxConfigChecksKindsAndMerges) {
  {
    DbConn conn = open_server_db(*server);
    ASSERT_TRUE(delete_rows(conn, "SettingShops", {StoreFilter::Eq("shopId", session.shopId)}));
  }
  EXPECT_EQ(dump("/accounting/configTaxFee"), R"({"error":null,"configFee":null})");
  EXPECT_EQ(dump("/accounting/configTaxBase"), R"({"error":null,"configTax":null})");
  const std::vector<std::pair<std::string, TJson>> refused = {
      {"configTaxFee", {{"laborCost", "a"}}},
      {"configTaxFee", {{"waterCost", {"a", 1}}}},
      {"configTaxBase", {{"numberOfEmployees", "12"}}},
      {"configTaxBase", {{"taxCode", 12}}},
      {"configTaxBase", {{"rent", 1}}},
      {"configTaxBase", {{"business", TJson::object()}}},
      {"configTaxBase", {{"workingTime", "8h"}}},
      // Null passes only the object keys.
      {"configTaxFee", {{"otherCost", nullptr}}},
      {"configTaxBase", {{"taxPayer", nullptr}}},
      {"configTaxBase", {{"border", nullptr}}},
      {"configTaxBase", {{"taxGroup", nullptr}}},
      {"configTaxBase", {{"cqt", {1}}}},
  };
  const std::vector<Json> before = rows("SettingShops", {});
  for (const auto& [route, body] : refused)
    EXPECT_EQ(put("/accounting/" + route, body), refusal(kInvalidDataMessage)) << route << " " << body.dump();
  EXPECT_EQ(rows("SettingShops", {}), before);

  // A base save on a shop without a row: the fee object keeps its defaults.
  TJson base = put("/accounting/configTaxBase", {{"id", "x"}, {"taxCode", "0101"}, {"numberOfEmployee", "3"},
                                                 {"addressOfShop", nullptr}, {"cct", TJson::object()}});
  EXPECT_EQ(base.dump(), R"({"error":null,"configTax":{"taxCode":"0101","numberOfEmployee":"3","addressOfShop":null,"cct":{}}})");
  EXPECT_EQ(get("/accounting/configTaxFee")["configFee"].dump(),
            R"({"laborCost":[],"electricityCost":[],"waterCost":[],"telecomCost":[],"rentalCost":[],"administrativeCost":[],"otherCost":[]})");
  TJson fee = put("/accounting/configTaxFee", {{"waterCost", {"Nước"}}, {"laborCost", {"Lương", "Thưởng"}}, {"extra", 1}});
  EXPECT_EQ(fee["configFee"].dump(),
            R"({"laborCost":["Lương","Thưởng"],"electricityCost":[],"waterCost":["Nước"],"telecomCost":[],"rentalCost":[],"administrativeCost":[],"otherCost":[],"extra":1})");
  // Keys replace whole values; a body that is no object changes nothing.
  EXPECT_EQ(put("/accounting/configTaxBase", {{"taxCode", "0202"}})["configTax"].dump(),
            R"({"taxCode":"0202","numberOfEmployee":"3","addressOfShop":null,"cct":{}})");
  // The shop's facts are stored as sent, of any size.
  EXPECT_EQ(put("/accounting/configTaxBase", {{"areaOfShop", 1e300}, {"cqt", nullptr}})["configTax"].dump(),
            R"({"taxCode":"0202","numberOfEmployee":"3","addressOfShop":null,"cct":{},"areaOfShop":1e+300,"cqt":null})");
  EXPECT_EQ(put("/accounting/configTaxFee", TJson::array())["configFee"], fee["configFee"]);
  EXPECT_EQ(get("/accounting/configTaxFee")["configFee"], fee["configFee"]);
}

}  // namespace

// The warehouse screen's reports through HTTP, on one hand-counted fixture:
// two classifies (one of two units), with stock lines before, at the start
// of, inside, at the end of and after a range. The stock totals, the product
// list under each sort key with its first-page totals, the stock-line and
// record journals with their filters, the folded journal search and
// "validate" for bad parameters.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../shop_settings/seeded_shop.hpp"
#include "query_text.hpp"
#include "text/search_text.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Refused requests are compared with this whole reply, so an extra or changed field fails the test
// as well as a wrong message.
const TJson kStockRefusal = refusal(kInvalidDataMessage);
// Both edges belong to the range: l5 lies exactly on the start and l6 exactly on the end, and the
// expected totals count both as movements.
constexpr const char* kStart = "2024-02-01T00:00:00.000Z";
constexpr const char* kEnd = "2024-02-29T00:00:00.000Z";
// The same two instants as kStart and kEnd, with each colon written as %3A for the query string.
// Change them together, or l5 and l6 no longer sit on the edges that the requests ask for.
const std::string kRange = "startTime=2024-02-01T00%3A00%3A00.000Z&endTime=2024-02-29T00%3A00%3A00.000Z";

// Seeds one small stock history for every test here. The expected figures are constants counted
// from these rows, so a new or changed row in SetUp means recounting the totals, the list orders
// and the journal orders below.
class WarehouseReportsTest : public SeededShopTest {
 protected:
  const std::string& shop() const { return fx.session.shopId; }

  // Rows with the same classify are units of one stock: unit 0 with ratio 1 is the base row, and
  // a24 is a box of 24 base units.
  void product(const char* id, const char* classify, int unit_id, int ratio) {
    insert("Products", Json{{"productId", id}, {"shopId", shop()}, {"classifyId", classify}, {"unitId", unit_id},
                            {"ratioToBaseUnit", ratio}, {"productName", id}, {"unit", "u"}});
  }
  // A stock line: quantity, ratio, stock after it, average cost and money.
  void stock_line(const char* id, const char* product_id, const char* classify, const std::string& created, int type,
                  double quantity, int ratio, double stock, double cost, double money) {
    // The voucher id is derived as "wh-" plus the line id, which lets a test give a line its
    // voucher by inserting that id. The action follows from the type, 3 for type 1 and 4
    // otherwise, so an action filter of 4 must pick the type 0 lines.
    insert("WareHouseLines", Json{{"lineId", id}, {"warehouseId", std::string("wh-") + id}, {"shopId", shop()},
                                  {"productId", product_id}, {"classifyId", classify}, {"type", type},
                                  {"action", type == 1 ? 3 : 4}, {"quantity", quantity}, {"ratioToBaseUnit", ratio},
                                  {"noInventory", stock}, {"averagePriceCost", cost}, {"netAmount", money},
                                  {"time", created}, {"createdAt", created}});
  }
  void SetUp() override {
    product("a0", "cls-a", 0, 1);
    product("a24", "cls-a", 1, 24);
    product("b0", "cls-b", 0, 1);
    product("c0", "cls-c", 0, 1);  // no stock line: never listed
    // The only line before the range, so it alone gives the opening figures: 10 in stock at cost 3
    // is 30.
    stock_line("l1", "a0", "cls-a", "2024-01-10T00:00:00.000Z", 1, 10, 1, 10, 3, 30);  // before
    // Recorded in boxes: quantity 1 at ratio 24 must enter the import total as 24 base units,
    // while its money, 48, is taken as it stands.
    stock_line("l2", "a24", "cls-a", "2024-02-10T00:00:00.000Z", 1, 1, 24, 1.5, 72, 48);
    stock_line("l3", "a0", "cls-a", "2024-02-20T00:00:00.000Z", 0, 4, 1, 32, 3, 12);
    // Its stock of 30 must not reach the closing figure, which stays at the 32 left by l3.
    stock_line("l4", "a0", "cls-a", "2024-03-05T00:00:00.000Z", 0, 2, 1, 30, 3, 6);  // after
    stock_line("l5", "b0", "cls-b", kStart, 1, 5, 1, 5, 2, 10);                     // exactly at the start
    stock_line("l6", "b0", "cls-b", kEnd, 0, 1, 1, 4, 2, 2);                        // exactly at the end
  }
  // A row without the key yields "?", so the comparison fails with a readable list instead of an
  // exception.
  static std::vector<std::string> ids(const TJson& rows, const char* key) {
    std::vector<std::string> out;
    for (const TJson& row : rows) out.push_back(row.value(key, std::string("?")));
    return out;
  }
};

// Counted by hand: start A 10 (l1), B none; end A 32 x 1 (l3), B 4 (l6);
// in: l2 1 x 24 and l5 5; out: l3 4 and l6 1.
const TJson kShopTotals{{"importInventory", 29}, {"importMoney", 58}, {"exportInventory", 5}, {"exportMoney", 14},
                        {"startInventory", 10},  {"startMoney", 30},  {"endInventory", 36},   {"endMoney", 104},
                        {"totalProducts", 2}};
// Classify A alone (named through its box row).
const TJson kClassifyATotals{{"importInventory", 24}, {"importMoney", 48}, {"exportInventory", 4}, {"exportMoney", 12},
                             {"startInventory", 10},  {"startMoney", 30},  {"endInventory", 32},   {"endMoney", 96},
                             {"totalProducts", 1}};

// Closing money is stock times average cost: 32 x 3 for A and 4 x 2 for B give 96 + 8 = 104.
// Import is 24 + 5 = 29 base units, for 48 + 10 = 58.
TEST_F(WarehouseReportsTest, StockTotalsAgreeWithAHandCount) {
  const std::string path = "/notify/warehouse/statisticHistory?" + kRange + "&productIds=";
  // The lists are null, [] and ["nope"]. An unknown id leaves the whole shop selected here, unlike
  // in the stock-line journal, where it matches nothing.
  for (const char* all : {"null", "%5B%5D", "%5B%22nope%22%5D"})
    EXPECT_EQ(fx.get(path + all), (TJson{{"error", nullptr}, {"statistic", kShopTotals}})) << all;
  // Both ids belong to classify A, which must be counted once: totalProducts is 1 and the import
  // stays 24, not 48.
  EXPECT_EQ(fx.get(path + "%5B%22a24%22%2C%22a0%22%5D"), (TJson{{"error", nullptr}, {"statistic", kClassifyATotals}}));
  // A range without lines, before every line.
  TJson early = fx.get(
      "/notify/warehouse/statisticHistory?startTime=2023-01-01&endTime=2023-01-02&productIds=null");
  // An empty range has to answer numeric zeros; a null figure would fail this comparison.
  for (const auto& [key, value] : early["statistic"].items()) EXPECT_EQ(value, 0) << key;
  // In order: no endTime, an object for productIds, text that is not JSON, productIds left out
  // altogether, and a start time given as bare digits. "No product filter" therefore has to be
  // sent as an explicit null, while a plain date such as 2023-01-01 is accepted.
  for (const std::string& bad : {std::string("startTime=2024-02-01&productIds=null"), kRange + "&productIds=%7B%7D",
                                 kRange + "&productIds=abc", kRange,
                                 std::string("startTime=1706745600000&endTime=2024-02-29&productIds=null")})
    EXPECT_EQ(fx.get("/notify/warehouse/statisticHistory?" + bad), kStockRefusal) << bad;
}

TEST_F(WarehouseReportsTest, ProductListSortsByEachFigure) {
  const std::string path = "/notify/warehouse/listProducts?" + kRange + "&productIds=null";
  // The figures behind these orders, a0 against b0: initial 10 and 0, import 0 and 5, export 4 and
  // 1, final 32 and 4. Import is the telling one: the box line l2 is not added to a0's row,
  // otherwise a0 would lead with 24.
  const std::vector<std::pair<std::string, std::vector<std::string>>> sorts = {
      {"&sortBy=initial_stock&sortType=DESC", {"a0", "b0"}},
      {"&sortBy=total_import&sortType=DESC", {"b0", "a0"}},
      {"&sortBy=total_export&sortType=ASC", {"b0", "a0"}},
      {"&sortBy=final_stock&sortType=ASC", {"b0", "a0"}},
  };
  for (const auto& [sort, order] : sorts) {
    TJson reply = fx.get(path + sort);
    ASSERT_TRUE(ok(reply)) << sort << reply.dump();
    EXPECT_EQ(ids(reply["products"], "productId"), order) << sort;
    EXPECT_EQ(reply["countTotal"], 2) << sort;
    // The statistic covers the whole selection whatever the sort, and it does include the box
    // import that a0's own total_import leaves out.
    EXPECT_EQ(reply["statistic"], kShopTotals) << sort;
  }
  TJson reply = fx.get(path + "&sortBy=initial_stock&sortType=DESC");
  // The whole row is compared, so a field added to the reply must be added here too. A product
  // stored without properties answers an empty array, not null.
  EXPECT_EQ(reply["products"][0],
            (TJson{{"productId", "a0"}, {"initial_stock", 10}, {"final_stock", 32}, {"total_import", 0},
                   {"total_export", 4}, {"productName", "a0"}, {"classifyId", "cls-a"}, {"ratioToBaseUnit", 1},
                   {"unit", "u"}, {"properties", TJson::array()}}));
  // l5 falls exactly on the start, so it is an import of 5 within the range and not opening stock.
  EXPECT_EQ(reply["products"][1]["initial_stock"], 0);
  EXPECT_EQ(reply["products"][1]["total_import"], 5);

  // The box row stands for the base row of its classify.
  TJson box = fx.get("/notify/warehouse/listProducts?" + kRange +
                     "&productIds=%5B%22a24%22%5D&sortBy=final_stock&sortType=DESC");
  EXPECT_EQ(ids(box["products"], "productId"), (std::vector<std::string>{"a0"}));
  // The count follows the product filter, as does the statistic: classify A alone.
  EXPECT_EQ(box["countTotal"], 1);
  EXPECT_EQ(box["statistic"], kClassifyATotals);
  // Past the first page the count and the statistic are null, not zero, so a caller has to keep
  // the ones from page 1.
  EXPECT_EQ(fx.get(path + "&sortBy=final_stock&sortType=DESC&page=2"),
            (TJson{{"error", nullptr}, {"products", TJson::array()}, {"countTotal", nullptr}, {"statistic", nullptr}}));
  // Refused in turn: a column that is not a sort key, a missing sortBy, a lower-case direction, a
  // missing sortType, and page 0, as pages start at 1.
  for (const char* bad : {"&sortBy=productName&sortType=ASC", "&sortType=ASC", "&sortBy=final_stock&sortType=asc",
                          "&sortBy=final_stock", "&sortBy=final_stock&sortType=ASC&page=0"})
    EXPECT_EQ(fx.get(path + bad), kStockRefusal) << bad;
}

// Products of equal figures follow their productId in the sort's direction,
// whatever the order they were stored in.
TEST_F(WarehouseReportsTest, ProductListTiesInProductIdOrder) {
  // Stored as d2, d0, d1, which is neither ascending nor descending, so insertion order cannot
  // pass for the tie order. Each gets a classify of its own, with import 3, final stock 3 and no
  // opening stock.
  for (const char* id : {"d2", "d0", "d1"}) {
    product(id, id, 0, 1);
    stock_line(id, id, id, "2024-02-15T00:00:00.000Z", 1, 3, 1, 3, 2, 6);
  }
  const std::string path = "/notify/warehouse/listProducts?" + kRange + "&productIds=null";
  // Ties turn round with the direction: d2, d1, d0 under DESC and d0, d1, d2 under ASC. In the
  // last case b0 joins the tie, since its opening stock is 0 like theirs, and comes first by its
  // id.
  const std::vector<std::pair<std::string, std::vector<std::string>>> sorts = {
      {"&sortBy=total_import&sortType=DESC", {"b0", "d2", "d1", "d0", "a0"}},
      {"&sortBy=total_import&sortType=ASC", {"a0", "d0", "d1", "d2", "b0"}},
      {"&sortBy=final_stock&sortType=DESC", {"a0", "b0", "d2", "d1", "d0"}},
      {"&sortBy=initial_stock&sortType=ASC", {"b0", "d0", "d1", "d2", "a0"}},
  };
  for (const auto& [sort, order] : sorts) EXPECT_EQ(ids(fx.get(path + sort)["products"], "productId"), order) << sort;
}

TEST_F(WarehouseReportsTest, StockLinesNewestFirstWithTheirFilters) {
  // Only l3 gets a voucher row, so the test sees both a line with its voucher and lines without
  // one.
  insert("WareHouses", Json{{"warehouseId", "wh-l3"}, {"shopId", shop()}, {"warehouseCode", "X3"}, {"note", "n"}});
  const std::string path = "/notify/warehouse/listTransactions";
  TJson all = fx.get(path);
  ASSERT_TRUE(ok(all)) << all.dump();
  // Ordered by time and not by id: l6 on February 29th comes before l3 on the 20th, and l5 on the
  // 1st after l2 on the 10th.
  EXPECT_EQ(ids(all["transactions"], "lineId"), (std::vector<std::string>{"l4", "l6", "l3", "l2", "l5", "l1"}));
  EXPECT_EQ(all["countTotal"], 6);
  const TJson& l3 = all["transactions"][2];
  EXPECT_EQ(l3["WareHouse"], (TJson{{"warehouseId", "wh-l3"}, {"warehouseCode", "X3"}, {"note", "n"}}));
  EXPECT_EQ(l3["Product"]["productId"], "a0");
  // A line whose voucher does not exist is still listed, with the key left out rather than set to
  // null.
  EXPECT_FALSE(all["transactions"][0].contains("WareHouse"));

  // An empty array sets no condition, and a productIds that is no array is ignored. Naming a24
  // brings every line of its classify, a0's included. The month filter keeps both edge lines, l6
  // and l5, while the one labelled "all" lets l1 through although it is older than the startTime.
  // A filter that is an array or broken JSON lists everything instead of being refused.
  const std::vector<std::pair<std::string, std::vector<std::string>>> filters = {
      {R"({"type":[1]})", {"l2", "l5", "l1"}},
      {R"({"type":[],"action":[4]})", {"l4", "l6", "l3"}},
      {R"({"productIds":["a24"]})", {"l4", "l3", "l2", "l1"}},
      {R"({"productIds":["nope"]})", {}},
      {R"({"productIds":"abc"})", {"l4", "l6", "l3", "l2", "l5", "l1"}},
      {R"({"timeFilter":{"timeLabel":"month","startTime":"2024-02-01T00:00:00.000Z","endTime":"2024-02-29T00:00:00.000Z"}})",
       {"l6", "l3", "l2", "l5"}},
      {R"({"timeFilter":{"timeLabel":"all","startTime":"2024-02-01T00:00:00.000Z"}})",
       {"l4", "l6", "l3", "l2", "l5", "l1"}},
      {"[]", {"l4", "l6", "l3", "l2", "l5", "l1"}},
      {"{", {"l4", "l6", "l3", "l2", "l5", "l1"}},
  };
  for (const auto& [filter, expected] : filters) {
    TJson reply = fx.get(path + "?filter=" + url_encode(filter));
    EXPECT_EQ(ids(reply["transactions"], "lineId"), expected) << filter;
    // countTotal counts the filtered lines, so the unknown product must give 0 here, not null.
    EXPECT_EQ(reply["countTotal"], expected.size()) << filter;
  }
  EXPECT_EQ(fx.get(path + "?page=2"), (TJson{{"error", nullptr}, {"transactions", TJson::array()}, {"countTotal", nullptr}}));
  // A bad page is refused, although a bad filter is tolerated.
  for (const char* bad : {"?page=0", "?page=-2", "?page=x"}) EXPECT_EQ(fx.get(path + bad), kStockRefusal) << bad;
}

TEST_F(WarehouseReportsTest, RecordJournalFiltersSearchesAndTotals) {
  auto record = [&](const char* id, int type, const char* time, double net, double products, double quantity,
                    const char* text) {
    // The row goes straight into the table, so the search text has to be folded here for the
    // folded queries to find it. The action is type + 10, which makes action 12 stand for r3
    // alone.
    insert("WareHouses", Json{{"warehouseId", id}, {"shopId", shop()}, {"type", type}, {"action", type + 10},
                              {"netAmount", net}, {"noProduct", products}, {"noQuantity", quantity},
                              {"textSearch", normalize_search_text({std::string_view(text)})}, {"time", time},
                              {"createdAt", time}});
  };
  record("r1", 1, "2024-02-01T00:00:00.000Z", 30, 1, 10, "Nhập hàng Đợt 1");
  // The fractional product count is there for the total: 1 + 7.9 + 2 is 10.9, and the journal must
  // answer 10, so the fraction is dropped and not rounded up to 11.
  record("r2", 0, "2024-02-03T00:00:00.000Z", 12, 7.9, 4, "Xuất 50% lô");
  record("r3", 2, "2024-02-05T00:00:00.000Z", 5, 2, 1, "axb kiểm kho");
  const std::string path = "/notify/warehouse/listRecordV54";
  TJson all = fx.get(path);
  ASSERT_TRUE(ok(all)) << all.dump();
  EXPECT_EQ(ids(all["records"], "warehouseId"), (std::vector<std::string>{"r3", "r2", "r1"}));
  EXPECT_FALSE(all["records"][0].contains("validTax"));
  // Type 1 alone makes the import amount, r1's 30. The type 2 record falls on the export side: 12
  // from r2 plus 5 from r3 is 17.
  const TJson totals{{"countTotal", 3}, {"importNetAmount", 30}, {"exportNetAmount", 17}, {"totalNoProduct", 10},
                     {"totalNoQuantity", 15}};
  EXPECT_EQ(all["statistic"], totals);
  EXPECT_EQ(all["countTotal"], 3);

  // Search text is matched literally: "a_b" must not find r3's "axb", as it would if the
  // underscore were a LIKE wildcard. With " x " the presence of r1, which has no x, shows that the
  // search was skipped. The last filter has only an endTime, which works as a one-sided limit and
  // includes r2, lying exactly on it.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"?textSearch=" + url_encode("ĐỢT"), {"r1"}},  // folded as the stored texts are
      {"?textSearch=" + url_encode("Nhập Hàng"), {"r1"}},
      {"?textSearch=" + url_encode("50%"), {"r2"}},
      {"?textSearch=a_b", {}},
      {"?textSearch=" + url_encode(" x "), {"r3", "r2", "r1"}},  // one character: no search
      {"?filter=" + url_encode(R"({"type":[0]})"), {"r2"}},
      {"?filter=" + url_encode(R"({"type":[],"action":[12]})"), {"r3"}},
      {"?filter=" + url_encode(R"({"timeFilter":{"timeLabel":"x","endTime":"2024-02-03T00:00:00.000Z"}})"),
       {"r2", "r1"}},
  };
  for (const auto& [query, expected] : cases) {
    TJson reply = fx.get(path + query);
    EXPECT_EQ(ids(reply["records"], "warehouseId"), expected) << query;
    EXPECT_EQ(reply["countTotal"], expected.size()) << query;
  }
  // The statistic follows the filter too: with only type 0 selected, the import sum is 0 and not
  // null.
  EXPECT_EQ(fx.get(path + "?filter=" + url_encode(R"({"type":[0]})"))["statistic"]["importNetAmount"], 0);
  // 250 characters is the longest search accepted; one more refuses the request rather than
  // cutting the text.
  EXPECT_TRUE(ok(fx.get(path + "?textSearch=" + std::string(250, 'a'))));
  EXPECT_EQ(fx.get(path + "?textSearch=" + std::string(251, 'a')), kStockRefusal);
  EXPECT_EQ(fx.get(path + "?page=0"), kStockRefusal);
  // As in the product list, a later page carries neither the count nor the statistic.
  EXPECT_EQ(fx.get(path + "?page=2"),
            (TJson{{"error", nullptr}, {"records", TJson::array()}, {"countTotal", nullptr}, {"statistic", nullptr}}));
}

}  // namespace

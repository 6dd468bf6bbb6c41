// The closest prices of a contact's products, a supplier's import orders, a
// customer's previous purchase and recently bought products through HTTP:
// which lines count on each route, newest first with createdAt breaking
// ties, the 500-line window, and "validate" for bad ids and limits.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../shop_settings/seeded_shop.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The complete reply expected for refused input. The last test compares whole replies with it, so
// a stray extra field would fail too.
const TJson kHistoryValidate = refusal(kInvalidDataMessage);
// Both ids have the form the routes accept. These tests insert no Contacts row for either one, so
// the answers rest on the order lines alone.
constexpr const char* kCustomer = "11111111-aaaa-4bbb-8ccc-000000000001";
constexpr const char* kOther = "11111111-aaaa-4bbb-8ccc-000000000002";

// Pads the day to two digits so that the texts sort as the dates do: day(9) gives
// "2024-01-09T00:00:00.000Z", which stays before day(10). Unpadded, "2024-01-9" would sort after
// "2024-01-10".
std::string day(int d) { return "2024-01-" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "T00:00:00.000Z"; }

class PurchaseHistoryTest : public SeededShopTest {
 protected:
  // The shop's id has two further roles in these tests: as a contactId it is the walk-in contact,
  // as a productId the repair service.
  const std::string& shop() const { return fx.session.shopId; }

  // Product and price are Json so that a test can store null in either. The line's time and its
  // createdAt are set apart because the second decides between lines of equal time.
  void sell_line(const std::string& id, const std::string& contact, const Json& product, int kind, int status,
                 const Json& price, int time_day, int created_day, Json extra = Json::object()) {
    Json line{{"orderLineId", id}, {"orderId", "o-" + id}, {"shopId", shop()}, {"contactId", contact},
              {"productId", product}, {"kindOfOrder", kind}, {"orderStatus", status}, {"priceReal", price},
              {"quantity", 1}, {"time", day(time_day)}, {"createdAt", day(created_day)}};
    // Merged last, so a field in extra replaces the default above: s7 is stored with quantity 9,
    // not 1.
    line.update(extra);
    insert("SellLines", line);
  }
  // The contact is fixed to kCustomer, and createdAt repeats the time, so import lines differ in
  // order by their day alone.
  void import_line(const std::string& id, const std::string& product, int kind, int status, double price,
                   int time_day) {
    insert("ImportLines", Json{{"lineId", id}, {"orderId", "io-" + id}, {"shopId", shop()}, {"contactId", kCustomer},
                               {"productId", product}, {"kindOfOrder", kind}, {"status", status},
                               {"priceCost", price}, {"quantity", 1}, {"time", day(time_day)},
                               {"createdAt", day(time_day)}});
  }
  std::vector<std::string> ids(const TJson& rows, const char* key) {
    std::vector<std::string> out;
    for (const TJson& row : rows) out.push_back(row.value(key, std::string("?")));
    return out;
  }
};

// Builds a whole reply in which each product has a one-element price list with quantity 0, so
// {"p2", 21} becomes "p2": [{"quantity": 0, "price": 21}]. An empty list of entries gives an empty
// map, the answer for a contact without counting lines.
TJson prices(std::initializer_list<std::pair<const char*, TJson>> entries) {
  TJson map = TJson::object();
  for (const auto& [product, price] : entries) map[product] = TJson::array({{{"quantity", 0}, {"price", price}}});
  return TJson{{"error", nullptr}, {"mapClosestPrices", map}};
}

// The four routes read the same lines but count different ones. The sell price takes sales of
// status 4 and 5; the return price takes sales of status 5 and returns of status 7. So p1 is 12
// for a sale, from s2, but 10 for a return, from the older s1, because s2 has status 4.
TEST_F(PurchaseHistoryTest, ClosestPricesCountTheirRouteLinesNewestFirst) {
  sell_line("s1", kCustomer, "p1", 1, 5, 10, 1, 2);
  sell_line("s2", kCustomer, "p1", 1, 4, 12, 2, 1);  // same time as p2's lines, oldest createdAt
  sell_line("s3", kCustomer, "p2", 1, 5, 20, 2, 2);
  sell_line("s4", kCustomer, "p2", 1, 5, 21, 2, 3);  // the later createdAt wins
  sell_line("s5", kCustomer, "p3", -1, 7, 30, 3, 3);  // a return
  sell_line("s6", kCustomer, "p4", 1, 6, 40, 4, 4);   // cancelled: never counts
  // A null price is reported as null and the product stays in the map. The stored quantity 9 does
  // not reach the reply, which still says 0.
  sell_line("s7", kCustomer, "p5", 1, 5, nullptr, 1, 1, Json{{"quantity", 9}});  // same time, older
  sell_line("s8", kOther, "p9", 1, 5, 90, 9, 9);
  // Would count for an ordinary contact, being a sale of status 5; the query with the shop's id
  // below still expects an empty map.
  sell_line("s9", shop(), "p9", 1, 5, 90, 9, 9);  // the walk-in contact
  // The older of p1's two import lines: i2 is a day newer, so both import routes answer 5 and not
  // 4.
  import_line("i1", "p1", 1, 1, 4, 1);
  import_line("i2", "p1", 1, 2, 5, 2);
  import_line("i3", "p2", -1, 7, 6, 3);
  import_line("i4", "p3", 1, 3, 7, 4);  // cancelled

  const std::string query = std::string("?contactId=") + kCustomer;
  // Products are written by their newest counting line. On the sell route p2 and p1 tie on day 2,
  // and p2 comes first through its createdAt of day 3; p5 follows with its line of day 1.
  const std::vector<std::pair<std::string, TJson>> cases = {
      {"/notify/sellOrder/loadClosestSellPriceOfProducts", prices({{"p2", 21}, {"p1", 12}, {"p5", nullptr}})},
      {"/notify/sellOrder/loadClosestReturnPriceOfProducts",
       prices({{"p3", 30}, {"p2", 21}, {"p1", 10}, {"p5", nullptr}})},
      {"/notify/importOrder/loadClosestImportPriceOfProducts", prices({{"p1", 5}})},
      {"/notify/importOrder/loadClosestReturnImportPrices", prices({{"p2", 6}, {"p1", 5}})},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(fx.get(path + query), expected) << path;
  }
  EXPECT_EQ(fx.get("/notify/sellOrder/loadClosestSellPriceOfProducts?contactId=" + shop()), prices({}));
  EXPECT_EQ(fx.get(std::string("/notify/sellOrder/loadClosestSellPriceOfProducts?contactId=") + kOther),
            prices({{"p9", 90}}));
  // A repeated parameter: the later value counts, an empty one included.
  EXPECT_EQ(fx.get(std::string("/notify/sellOrder/loadClosestSellPriceOfProducts?contactId=") + kCustomer +
                   "&contactId="),
            (TJson{{"error", nullptr}, {"mapClosestPrices", TJson::object()}}));
  // Here the later value is another valid contact, so the answer is p9's price and nothing of
  // kCustomer's lines.
  EXPECT_EQ(fx.get(std::string("/notify/sellOrder/loadClosestSellPriceOfProducts?contactId=") + kCustomer +
                   "&contactId=" + kOther),
            prices({{"p9", 90}}));
}

// One line of January is followed by 500 of February, which makes it the 501st newest. It falls
// outside the window, so p-old is missing from the reply although it has no newer line of its own.
TEST_F(PurchaseHistoryTest, ClosestPricesReadOnlyTheFiveHundredNewestLines) {
  sell_line("old", kCustomer, "p-old", 1, 5, 1, 1, 1);
  DbConn db = open_server_db(*fx.server);
  // One recursive statement writes the 500 lines. They share one time, and createdAt grows by a
  // millisecond with i; the padding keeps text order equal to number order (i = 9 gives .009, i =
  // 10 gives .010). The price is i, so the newest line is the one priced 500.
  auto done = db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
      "INSERT INTO \"SellLines\" (\"orderLineId\", \"shopId\", \"contactId\", \"productId\", \"kindOfOrder\", "
      "\"orderStatus\", \"priceReal\", \"time\", \"createdAt\") "
      "SELECT 'l' || i, '" + shop() + "', '" + kCustomer + "', 'p-new', 1, 5, i, '2024-02-01T00:00:00.000Z', "
      "printf('2024-02-01T00:00:%02d.%03dZ', i / 1000, i % 1000) FROM n");
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_EQ(fx.get(std::string("/notify/sellOrder/loadClosestSellPriceOfProducts?contactId=") + kCustomer),
            prices({{"p-new", 500}}));
}

// The list holds the shop's orders of kind 1 whatever their status, sorted by time and then
// createdAt, both descending. o4 and o5 carry the latest days, so either would head the list if
// its filter were lost.
TEST_F(PurchaseHistoryTest, ImportOrdersOfSupplierNewestFirst) {
  auto order = [&](const char* id, const std::string& shop_id, int kind, int status, int time_day, int created_day) {
    insert("ImportOrders", Json{{"orderId", id}, {"shopId", shop_id}, {"contactId", kCustomer}, {"kindOfOrder", kind},
                                {"status", status}, {"time", day(time_day)}, {"createdAt", day(created_day)}});
  };
  order("o1", shop(), 1, 1, 1, 1);
  order("o2", shop(), 1, 3, 2, 2);  // cancelled orders are listed
  order("o3", shop(), 1, 2, 2, 3);  // same time, later createdAt first
  order("o4", shop(), -1, 7, 5, 5);  // a return to the supplier
  order("o5", "another-shop", 1, 1, 6, 6);
  const std::string path = "/notify/importOrder/listImportOrderOfSupplier?contactId=";
  TJson reply = fx.get(path + kCustomer);
  ASSERT_TRUE(ok(reply)) << reply.dump();
  EXPECT_EQ(ids(reply["records"], "orderId"), (std::vector<std::string>{"o3", "o2", "o1"}));
  EXPECT_EQ(reply["records"][0]["status"], 2);
  // A well-formed id without orders is an empty list, not a refusal.
  EXPECT_EQ(fx.get(path + kOther), (TJson{{"error", nullptr}, {"records", TJson::array()}}));
}

// A sale must have status 5 and kind 1 and lie strictly before the given time. The three later
// orders each miss one of these conditions, so the search from day 5 goes back to day 2.
TEST_F(PurchaseHistoryTest, PreviousTransactionIsTheLastCompletedSaleBefore) {
  auto order = [&](const char* id, int status, int kind, int time_day) {
    insert("SellOrders", Json{{"orderId", id}, {"shopId", shop()}, {"contactId", kCustomer}, {"statusOfOrder", status},
                              {"kindOfOrder", kind}, {"time", day(time_day)}});
  };
  order("done", 5, 1, 2);
  order("processing", 4, 1, 3);
  order("returned", 5, -1, 4);
  order("at-time", 5, 1, 5);  // exactly at the time: not before it
  // The colons of the time are percent-encoded because it travels in the query string.
  const std::string path = std::string("/notify/sellOrder/getPreviousTransaction?contactId=") + kCustomer + "&time=";
  EXPECT_EQ(fx.get(path + "2024-01-05T00%3A00%3A00.000Z"),
            (TJson{{"error", nullptr}, {"previousTime", day(2)}}));
  // Asked from the moment of the oldest order itself, nothing lies before it: previousTime is null
  // and error stays null.
  EXPECT_EQ(fx.get(path + "2024-01-02T00%3A00%3A00.000Z"), (TJson{{"error", nullptr}, {"previousTime", nullptr}}));
}

// Lines are grouped by product, and each group shows the fields of its newest line. For p1 that is
// a2 of day 3, so quantity 2, price 11 and "k1" replace the values of a1.
TEST_F(PurchaseHistoryTest, RecentBoughtProductsWithTheirLastLine) {
  sell_line("a1", kCustomer, "p1", 1, 5, 10, 1, 1, Json{{"quantity", 1}, {"classifyId", "k-old"}});
  sell_line("a2", kCustomer, "p1", 1, 4, 11, 3, 3, Json{{"quantity", 2}, {"classifyId", "k1"}});
  sell_line("a3", kCustomer, "p2", 1, 5, 20, 2, 2);  // no such product
  sell_line("a4", kCustomer, "p3", 1, 5, 30, 3, 1);  // ties p1's time: by id
  sell_line("a5", kCustomer, shop(), 1, 5, 50, 1, 1);  // the repair service
  // This line and the next two are of day 9, later than the rest, so one that slipped through the
  // filter would show at the top of the result.
  sell_line("a6", kCustomer, "p4", 1, 6, 60, 9, 9);   // cancelled
  sell_line("a7", kCustomer, "p5", -1, 5, 70, 9, 9);  // a return
  sell_line("a8", kCustomer, nullptr, 1, 5, 80, 9, 9);
  // p2 is left without a row on purpose, while p4 has one but no counting line.
  for (const char* id : {"p1", "p3", "p4"})
    insert("Products", Json{{"productId", id}, {"shopId", shop()}, {"productName", id}});

  const std::string path = std::string("/notify/sellOrder/recentBoughtProductsForOrder?contactId=") + kCustomer;
  TJson reply = fx.get(path);
  ASSERT_TRUE(ok(reply)) << reply.dump();
  // p1 and p3 tie on day 3 and go by id, then p2 of day 2, then the repair service of day 1.
  EXPECT_EQ(ids(reply["result"], "productId"), (std::vector<std::string>{"p1", "p3", "p2", shop()}));
  EXPECT_EQ(reply["result"][0], (TJson{{"productId", "p1"}, {"lastBuyTime", day(3)}, {"classifyId", "k1"},
                                       {"lastQuantity", 2}, {"lastPriceReal", 11}}));
  std::vector<std::string> keys;
  for (const auto& [key, product] : reply["mapProducts"].items()) keys.push_back(key);
  // The map describes just the listed products that exist: p2 stays in the result without an entry
  // here, and the repair service gets one though no Products row was inserted for it.
  EXPECT_EQ(keys, (std::vector<std::string>{"p1", "p3", shop()}));
  EXPECT_EQ(reply["mapProducts"][shop()]["productName"], "DỊCH VỤ SỬA CHỮA");

  // The limit cuts the sorted list, so the newest two remain.
  EXPECT_EQ(ids(fx.get(path + "&limit=2")["result"], "productId"), (std::vector<std::string>{"p1", "p3"}));
  EXPECT_EQ(fx.get(std::string("/notify/sellOrder/recentBoughtProductsForOrder?contactId=") + kOther),
            (TJson{{"error", nullptr}, {"result", TJson::array()}, {"mapProducts", TJson::object()}}));
}

// The malformed ids are plain text, one of 37 characters and one of 35; a missing id or time and a
// time that does not parse get the same reply.
TEST_F(PurchaseHistoryTest, BadIdsTimesAndLimitsAreValidate) {
  const std::string good = kCustomer;
  for (const std::string& path : {
           std::string("/notify/sellOrder/loadClosestSellPriceOfProducts?contactId=not-a-uuid"),
           "/notify/importOrder/loadClosestImportPriceOfProducts?contactId=" + good.substr(1) + "x0",
           std::string("/notify/importOrder/listImportOrderOfSupplier"),
           "/notify/importOrder/listImportOrderOfSupplier?contactId=" + good.substr(0, 35),
           "/notify/sellOrder/getPreviousTransaction?contactId=" + good,
           "/notify/sellOrder/getPreviousTransaction?contactId=" + good + "&time=later",
           std::string("/notify/sellOrder/getPreviousTransaction?time=2024-01-01"),
       })
    EXPECT_EQ(fx.get(path), kHistoryValidate) << path;
  const std::string recent = "/notify/sellOrder/recentBoughtProductsForOrder?contactId=" + good + "&limit=";
  // 0 and 51 lie just outside the range, while 50 below is accepted; a fraction is refused rather
  // than rounded.
  for (const char* limit : {"0", "51", "2.5", "abc", "-1"}) EXPECT_EQ(fx.get(recent + limit), kHistoryValidate) << limit;
  // The value is read as a number, not as digits: "5.0" and "1e1" are whole, spaces around 10 are
  // ignored, and an empty limit is no error.
  for (const char* limit : {"", "5", "5.0", "1e1", "50", "%2010%20"}) EXPECT_TRUE(ok(fx.get(recent + limit))) << limit;
  // Upper-case hexadecimal is an id like any other.
  std::string upper = "ABCDEF01-AAAA-4BBB-8CCC-000000000001";
  // Accepted, and as no line has this contact the map is empty.
  EXPECT_EQ(fx.get("/notify/sellOrder/loadClosestSellPriceOfProducts?contactId=" + upper), prices({}));
}

}  // namespace

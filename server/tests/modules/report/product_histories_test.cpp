// The import, sell and stock histories of one classify through HTTP: which
// lines each lists, newest first, the unit labels of the three rules (a line
// whose unit row left the classify converted to the remaining row, ratios of
// 0 included), the documents with their contacts, paging, the repair
// service's classify and "validate" for bad ids, pages and types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../shop_settings/seeded_shop.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Each test writes its rows straight into the shop's tables, asks one history route over HTTP and
// compares the JSON it gets back. SetUp gives the tests a classify whose remaining unit row has
// ratio 1, another whose row has ratio 0, and one contact. A test then adds lines under those
// classifies, some naming a productId that has no Products row, which is how a unit row that left
// the classify is played. The replies pair listRecords, the lines newest first, with mapOrders,
// the documents keyed by id. Expected lines are therefore picked by position, in descending day
// order.
const TJson kHistoryRefusal = refusal(kInvalidDataMessage);
constexpr const char* kCans = "22222222-aaaa-4bbb-8ccc-000000000001";     // a classify sold by the can
constexpr const char* kNoUnit = "22222222-aaaa-4bbb-8ccc-000000000002";   // its one row has ratio 0
constexpr const char* kBuyer = "22222222-aaaa-4bbb-8ccc-0000000000c1";
// Has no Contacts row; it appears only as a line's contactId, to give the contact filter something
// to leave out.
constexpr const char* kOtherBuyer = "22222222-aaaa-4bbb-8ccc-0000000000c2";

// Pads the day to two digits, so at(3) is "2024-01-03T00:00:00.000Z" and text order is time order.
// Meant for days 1 to 31.
std::string at(int day) { return "2024-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T00:00:00.000Z"; }

class ProductHistoriesTest : public SeededShopTest {
 protected:
  const std::string& shop() const { return fx.session.shopId; }

  void SetUp() override {
    insert("Products", Json{{"productId", "can"}, {"shopId", shop()}, {"classifyId", kCans}, {"unit", "Lon"},
                            {"unitBase", "Lon"}, {"ratioToBaseUnit", 1}});
    insert("Products", Json{{"productId", "zero"}, {"shopId", shop()}, {"classifyId", kNoUnit}, {"unit", "Gói"},
                            {"unitBase", "Gói"}, {"ratioToBaseUnit", 0}});
    insert("Contacts", Json{{"contactId", kBuyer}, {"shopId", shop()}, {"fullName", "An"}, {"phone", "0901"}});
  }
  // A line of `table` with the common keys; `extra` adds or replaces.
  void line(const char* table, const char* key, const std::string& id, const char* classify, const char* product,
            int day, Json extra) {
    Json row{{key, id}, {"shopId", shop()}, {"classifyId", classify}, {"productId", product},
             {"time", at(day)}, {"createdAt", at(day)}, {"quantity", 2}};
    row.update(extra);
    insert(table, row);
  }
  // One key's values in reply order, so a single comparison checks which lines came, how many and
  // in what order. Values that are not strings are dumped as JSON text: a kindOfOrder of -1
  // becomes "-1".
  std::vector<std::string> column(const TJson& rows, const char* key) {
    std::vector<std::string> out;
    for (const TJson& row : rows) out.push_back(row[key].is_string() ? row[key].get<std::string>() : row[key].dump());
    return out;
  }
};

TEST_F(ProductHistoriesTest, ImportHistoryListsReceivedLinesWithTheirOrders) {
  line("ImportLines", "lineId", "i1", kCans, "can", 1, {{"orderId", "io1"}, {"kindOfOrder", 1}, {"priceCost", 5}});
  line("ImportLines", "lineId", "i2", kCans, "box-gone", 3, {{"orderId", "io2"}, {"kindOfOrder", 1}});
  line("ImportLines", "lineId", "i3", kCans, "can", 4, {{"orderId", "io3"}, {"kindOfOrder", -1}});  // a return
  insert("ImportOrders", Json{{"orderId", "io1"}, {"shopId", shop()}, {"contactId", kBuyer}, {"status", 3},
                              {"warehouseCode", "N1"}, {"time", at(1)}});
  insert("ImportOrders", Json{{"orderId", "io2"}, {"shopId", shop()}, {"status", 1}, {"time", at(3)}});

  const std::string path = std::string("/notify/importOrder/getHistoryImportOfProduct?classifyId=") + kCans;
  TJson reply = fx.get(path);
  ASSERT_TRUE(ok(reply)) << reply.dump();
  const TJson& lines = reply["data"]["listRecords"];
  // The return i3 is the newest line yet is left out, while io1 and io2 are both listed although
  // their statuses differ.
  EXPECT_EQ(column(lines, "orderId"), (std::vector<std::string>{"io2", "io1"}));
  EXPECT_FALSE(lines[0].contains("unit"));  // the gone unit row: the line as stored
  // i1 was stored without a ratio or a unit, so both values come from the "can" row.
  EXPECT_EQ(lines[1]["ratioToBaseUnit"], 1);
  EXPECT_EQ(lines[1]["unit"], "Lon");
  EXPECT_EQ(reply["data"]["mapOrders"]["io1"],
            (TJson{{"orderId", "io1"}, {"time", at(1)}, {"warehouseCode", "N1"}, {"status", 3},
                   {"Contact", {{"contactId", kBuyer}, {"phone", "0901"}, {"fullName", "An"}}}}));
  // An order without a contact still gets a Contact object, with its three keys null.
  EXPECT_EQ(reply["data"]["mapOrders"]["io2"]["Contact"],
            (TJson{{"contactId", nullptr}, {"phone", nullptr}, {"fullName", nullptr}}));
  EXPECT_EQ(fx.get(path + "&type=7"), reply);  // read, and changes nothing
  // Both lines fit on the first page. A page past the end is an empty success, with both
  // containers present.
  EXPECT_EQ(fx.get(path + "&page=2"),
            (TJson{{"error", nullptr}, {"data", {{"listRecords", TJson::array()}, {"mapOrders", TJson::object()}}}}));
}

TEST_F(ProductHistoriesTest, SellHistoryConvertsLinesOfAGoneUnitRow) {
  line("SellLines", "orderLineId", "s1", kCans, "can", 1,
       {{"orderId", "so1"}, {"contactId", kBuyer}, {"kindOfOrder", 1}, {"ratioToBaseUnit", 1}});
  line("SellLines", "orderLineId", "s2", kCans, "box-gone", 2,
       {{"orderId", "so2"}, {"contactId", kBuyer}, {"kindOfOrder", -1}, {"ratioToBaseUnit", 24}});
  line("SellLines", "orderLineId", "s3", kCans, "gone-0", 3,
       {{"orderId", "so2"}, {"contactId", kOtherBuyer}, {"kindOfOrder", 2}, {"ratioToBaseUnit", 0}});
  line("SellLines", "orderLineId", "s4", kNoUnit, "gone-zero", 3, {{"orderId", "so3"}, {"ratioToBaseUnit", 24}});
  insert("SellOrders", Json{{"orderId", "so2"}, {"shopId", shop()}, {"orderCode", "DH2"}, {"statusOfOrder", 7},
                            {"time", at(2)}});

  const std::string path = std::string("/notify/sellOrder/getHistorySellOfProduct?classifyId=") + kCans;
  TJson reply = fx.get(path);
  ASSERT_TRUE(ok(reply)) << reply.dump();
  const TJson& lines = reply["data"]["listRecords"];
  EXPECT_EQ(column(lines, "orderId"), (std::vector<std::string>{"so2", "so2", "so1"}));
  // Unlike the import history, this one lists the return (-1) too.
  EXPECT_EQ(column(lines, "kindOfOrder"), (std::vector<std::string>{"2", "-1", "1"}));
  // quantity x line ratio / remaining ratio; the unit carries the factor.
  EXPECT_EQ(lines[1]["quantity"], 48);
  // s2 has left its own unit: 2 x 24 / 1 = 48 of the remaining row, whose ratio replaces the
  // stored 24.
  EXPECT_EQ(lines[1]["ratioToBaseUnit"], 1);
  EXPECT_EQ(lines[1]["unit"], "24Lon");
  EXPECT_EQ(lines[1]["unitBase"], "Lon");
  EXPECT_EQ(lines[0]["quantity"], 0);  // a line ratio of 0
  EXPECT_EQ(lines[0]["unit"], "0Lon");
  EXPECT_EQ(lines[2]["unit"], "Lon");
  // so1 has no SellOrders row: its line is listed all the same, but the map has no entry for it.
  // The two lines of so2 share one entry.
  EXPECT_EQ(reply["data"]["mapOrders"].size(), 1u);
  EXPECT_EQ(reply["data"]["mapOrders"]["so2"]["orderCode"], "DH2");

  // The filter goes by the line's own contactId, as the SellOrders row here has none: s3 drops out
  // though it shares so2 with s2.
  EXPECT_EQ(column(fx.get(path + "&contactId=" + kBuyer)["data"]["listRecords"], "orderId"),
            (std::vector<std::string>{"so2", "so1"}));
  // An empty contactId means no filter, whereas a malformed one is refused.
  EXPECT_EQ(fx.get(path + "&contactId=")["data"]["listRecords"].size(), 3u);
  // A repeated parameter: the later value counts.
  EXPECT_EQ(fx.get(std::string("/notify/sellOrder/getHistorySellOfProduct?classifyId=") + kNoUnit +
                   "&classifyId=" + kCans),
            reply);
  EXPECT_EQ(column(fx.get(path + "&contactId=" + kOtherBuyer + "&contactId=" + kBuyer)["data"]["listRecords"],
                   "orderId"),
            (std::vector<std::string>{"so2", "so1"}));
  // A remaining ratio of 0: no quantity, and a unit text that begins "null".
  TJson zero = fx.get(std::string("/notify/sellOrder/getHistorySellOfProduct?classifyId=") + kNoUnit);
  // 2 x 24 / 0 has no finite result and comes back as null; the unit's factor 24 / 0 does the same
  // and is joined to the unit as text.
  EXPECT_EQ(zero["data"]["listRecords"][0]["quantity"], nullptr);
  EXPECT_EQ(zero["data"]["listRecords"][0]["unit"], "nullGói");
}

TEST_F(ProductHistoriesTest, StockHistoryKeepsTheLineRatioOrConvertsStockAndCost) {
  line("WareHouseLines", "lineId", "w1", kCans, "can", 1,
       {{"warehouseId", "wh1"}, {"type", 1}, {"ratioToBaseUnit", 6}, {"noInventory", 2}, {"averagePriceCost", 60}});
  line("WareHouseLines", "lineId", "w2", kCans, "box-gone", 2,
       {{"warehouseId", "wh1"}, {"type", 0}, {"ratioToBaseUnit", 24}, {"noInventory", 3}, {"averagePriceCost", 240}});
  line("WareHouseLines", "lineId", "w3", kCans, "gone-0", 3,
       {{"type", 1}, {"ratioToBaseUnit", 0}, {"noInventory", 3}, {"averagePriceCost", 5}});
  insert("WareHouses", Json{{"warehouseId", "wh1"}, {"shopId", shop()}, {"warehouseCode", "K1"}, {"classifyId", kCans},
                            {"time", at(1)}});

  const std::string path = std::string("/notify/warehouse/getHistoryInventoryOfProduct?classifyId=") + kCans;
  TJson reply = fx.get(path + "&type=2");
  ASSERT_TRUE(ok(reply)) << reply.dump();
  const TJson& lines = reply["data"]["listRecords"];
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2]["ratioToBaseUnit"], 6);  // the line keeps its own ratio
  EXPECT_EQ(lines[2]["unit"], "Lon");
  // w2 converts by 24 / 1: quantity 2 becomes 48 and stock 3 becomes 72, while the cost per unit
  // is divided, 240 / 24 = 10. The unit stays plain "Lon", without the factor the sell history
  // puts before it.
  EXPECT_EQ(lines[1]["quantity"], 48);
  EXPECT_EQ(lines[1]["noInventory"], 72);
  EXPECT_EQ(lines[1]["averagePriceCost"], 10);
  EXPECT_EQ(lines[1]["unit"], "Lon");
  EXPECT_EQ(lines[1]["ratioToBaseUnit"], 1);
  EXPECT_EQ(lines[0]["quantity"], 0);  // a line ratio of 0
  EXPECT_EQ(lines[0]["noInventory"], 0);
  // The cost is divided by the line's ratio, so 5 / 0 gives null where the multiplied amounts give
  // 0.
  EXPECT_EQ(lines[0]["averagePriceCost"], nullptr);
  EXPECT_EQ(reply["data"]["mapOrders"]["wh1"]["warehouseCode"], "K1");
  // Leaving out the type gives the same reply as type 2, the lines of both types.
  EXPECT_EQ(fx.get(path), reply);

  // Type 0 finds w2, type 1 finds w1 and w3, and an unknown number finds nothing rather than being
  // refused. "1.9" counts as 1: rounded to 2, it would list all three.
  const std::vector<std::pair<const char*, std::size_t>> by_type = {{"0", 1}, {"1", 2}, {"7", 0}, {"1.9", 2}};
  for (const auto& [type, count] : by_type)
    EXPECT_EQ(fx.get(path + "&type=" + type)["data"]["listRecords"].size(), count) << type;
}

TEST_F(ProductHistoriesTest, RepairServiceUnknownClassifiesAndBadParameters) {
  // The repair service's classify is the shop's own id. No Products row is inserted for it, yet
  // the request succeeds, where another classify without a row is refused as not existing.
  line("SellLines", "orderLineId", "r1", shop().c_str(), shop().c_str(), 1, {{"orderId", "so9"}, {"ratioToBaseUnit", 1}});
  TJson repair = fx.get("/notify/sellOrder/getHistorySellOfProduct?classifyId=" + shop());
  ASSERT_TRUE(ok(repair)) << repair.dump();
  EXPECT_EQ(repair["data"]["listRecords"][0]["unit"], "lần");

  const TJson not_exist = refusal("Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa");
  std::string upper = kCans;
  // The same id in capitals is well formed but matches no row, so ids are compared with case. The
  // cast to unsigned char is needed because toupper is undefined for negative values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string route : {"/notify/importOrder/getHistoryImportOfProduct",
                                   "/notify/sellOrder/getHistorySellOfProduct",
                                   "/notify/warehouse/getHistoryInventoryOfProduct"}) {
    // A well-formed id passes the parameter checks and fails at the lookup, hence a different
    // message from the one for "abc".
    EXPECT_EQ(fx.get(route + "?classifyId=22222222-aaaa-4bbb-8ccc-00000000ffff"), not_exist) << route;
    EXPECT_EQ(fx.get(route + "?classifyId=" + upper), not_exist) << route;
    // The empty query stands for a missing classifyId. Pages start at 1, so 0 and -1 are refused
    // like text.
    for (const std::string& query : {std::string(""), std::string("?classifyId=abc"),
                                     std::string("?classifyId=") + kCans + "&page=0",
                                     std::string("?classifyId=") + kCans + "&page=-1",
                                     std::string("?classifyId=") + kCans + "&page=x"})
      EXPECT_EQ(fx.get(route + query), kHistoryRefusal) << route << query;
  }
  for (const char* route : {"/notify/importOrder/getHistoryImportOfProduct",
                            "/notify/warehouse/getHistoryInventoryOfProduct"})
    EXPECT_EQ(fx.get(route + std::string("?classifyId=") + kCans + "&type=abc"), kHistoryRefusal) << route;
  EXPECT_EQ(fx.get(std::string("/notify/sellOrder/getHistorySellOfProduct?classifyId=") + kCans + "&contactId=x1"),
            kHistoryRefusal);
}

}  // namespace

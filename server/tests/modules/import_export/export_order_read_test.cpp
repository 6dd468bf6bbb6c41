// PUT /exportOrder/changeNote, GET /exportOrder/detailOrder, GET
// /exportOrder/list and GET /exportOrder/getHistoryExportOfProduct through a
// real server, on export orders and products seeded straight into its
// database.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "import_fixture.hpp"
#include "modules/import_export/export_order_list.hpp"
#include "query_plan.hpp"
#include "query_text.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;
using Ids = std::vector<std::string>;

namespace {

// Seeds products and export orders as rows, then reads them back through the change-note, detail,
// list and history routes. ExportShop's add_unit gives the product ids that ExportLineSpec carries
// into add_order, which derives the order's sums from the lines; the create route does not run, so
// a spec may carry a cost other than the product's. at_minute supplies the times that order the
// rows, and ListedExports is the common set behind two of the list tests. One test leaves the
// server out and calls the serve functions on a database directly, to read the query plans of
// their statements.
struct ExportLineSpec {
  std::string productId;
  // Stored on the line itself. The history finds lines by it, so it has to equal the classifyId of
  // the product.
  std::string classifyId;
  double quantity;
  double priceCost;
};

struct ExportShop : ImportShop {
  // A product row of one unit of a variant; gives its productId.
  std::string add_unit(const std::string& name, const std::string& classify, int ratio, const std::string& unit,
                       bool active = true) {
    // The productId is not given, so it is read from the row that insert returns. The cost grows
    // with the ratio: 10 for a single unit, 240 for a crate of 24.
    return insert("Products", {{"shopId", session.shopId},
                               {"productName", name},
                               {"classifyId", classify},
                               {"ratioToBaseUnit", ratio},
                               {"unit", unit},
                               {"unitBase", "Chai"},
                               {"priceCost", 10 * ratio},
                               {"active", active}})["productId"];
  }

  // An export order as the create writes it; gives its orderId.
  std::string add_order(const std::string& id, const std::string& code, const std::string& time,
                        const std::vector<ExportLineSpec>& lines, Json extra = Json::object()) {
    // For lines of 1 at 10 and 1.5 at 4 this gives net 16 and quantity 2.5, which is what x2 adds
    // to the list's totals.
    double net = 0, quantity = 0;
    Json product_ids = Json::array();
    for (const ExportLineSpec& l : lines) {
      net += l.quantity * l.priceCost;
      quantity += l.quantity;
      product_ids.push_back(l.productId);
    }
    Json row = {{"orderId", id},
                {"shopId", session.shopId},
                {"employeeId", session.ownerId},
                {"noProduct", lines.size()},
                {"noQuantity", quantity},
                {"productAmount", net},
                {"netAmount", net},
                {"warehouseCode", code},
                {"time", time},
                {"note", nullptr},
                {"textSearch", code},
                {"productIds", product_ids}};
    // extra wins over the defaults above. It has to be merged before the inserts, since the lines
    // below take shopId and employeeId from row: with shopId set to another shop, the order and
    // its lines move there together.
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    insert("ExportOrders", row);
    for (const ExportLineSpec& l : lines) {
      // ratioToBaseUnit is 1 here even for a crate, so the 24 expected in the history's answer has
      // to come from the product.
      insert("ExportLines", {{"orderId", id},
                             {"shopId", row["shopId"]},
                             {"employeeId", row["employeeId"]},
                             {"productId", l.productId},
                             {"quantity", l.quantity},
                             {"priceCost", l.priceCost},
                             {"netAmount", l.quantity * l.priceCost},
                             {"time", time},
                             {"classifyId", l.classifyId},
                             {"ratioToBaseUnit", 1}});
    }
    return id;
  }

  // Looks by orderId alone, across shops, so ids must differ between seeded orders. at(0) throws
  // when there is no such row.
  Json export_row(const std::string& id) { return rows("ExportOrders", {F::Eq("orderId", id)}).at(0); }
};

// Minutes after midnight as a UTC time text: 75 gives 2025-03-10T01:15:00.000Z. The hour is one
// digit behind a fixed 0, so minute must stay within 0 to 599. Texts of one width sort in time
// order.
std::string at_minute(int minute) {
  return "2025-03-10T0" + std::to_string(minute / 60) + ":" + (minute % 60 < 10 ? "0" : "") +
         std::to_string(minute % 60) + ":00.000Z";
}

std::vector<std::string> export_ids_of(const TJson& reply) {
  std::vector<std::string> ids;
  for (const TJson& row : reply["records"]) ids.push_back(row["orderId"]);
  return ids;
}

TEST(ExportOrderDetail, AnswersTheOrderWithItsLinesAndTheirProducts) {
  ExportShop shop;
  const std::string can = shop.add_unit("Bia lon", "c1", 1, "Lon");
  const std::string crate = shop.add_unit("Bia thùng", "c1", 24, "Thùng", false);
  const std::string gone = shop.add_unit("Nước", "c2", 1, "Chai");
  shop.add_order("x1", "XH1", at_minute(0), {{can, "c1", 2, 10}, {crate, "c1", 1, 240}, {gone, "c2", 1, 5}});
  shop.add_order("x2", "XH2", at_minute(1), {});
  shop.add_order("other", "XH1", at_minute(0), {{can, "c1", 1, 10}}, {{"shopId", "another-shop"}});
  {
    // The product is deleted after its order is seeded, so the line outlives it. conn ends with
    // the block, before the requests begin.
    DbConn conn = shop.db();
    ASSERT_TRUE(delete_rows(conn, "Products", {F::Eq("productId", gone)}));
  }

  TJson reply = shop.get("/exportOrder/detailOrder?orderId=x1");
  ASSERT_EQ(keys_in_order(reply), (Ids{"error", "exportOrder"}));
  const TJson& order = reply["exportOrder"];
  // The answer must hold the stored row's keys in their stored order, with ExportLines added last.
  Ids order_keys = keys_in_order(TJson::parse(shop.export_row("x1").dump()));
  order_keys.push_back("ExportLines");
  EXPECT_EQ(keys_in_order(order), order_keys);
  ASSERT_EQ(order["ExportLines"].size(), 3u);
  // Two stored lines have this product, one of them in the other shop's order; only the keys are
  // compared, so either serves.
  const TJson stored_line = TJson::parse(shop.rows("ExportLines", {F::Eq("productId", can)}).at(0).dump());
  Ids line_keys = keys_in_order(stored_line);
  line_keys.push_back("Product");
  std::map<std::string, TJson> by_product;
  for (const TJson& line : order["ExportLines"]) {
    EXPECT_EQ(keys_in_order(line), line_keys);
    by_product[line["productId"]] = line["Product"];
  }
  EXPECT_EQ(keys_in_order(by_product[can]),
            (Ids{"productId", "productName", "units", "ratioToBaseUnit", "unit", "unitBase", "skuCode", "images",
                 "variantImages", "classifies", "properties", "classifyId", "price", "priceCost", "noInventory",
                 "enableInventory"}));
  EXPECT_EQ(by_product[crate]["unit"], "Thùng");  // an inactive product is still shown
  // A deleted product leaves its line in the answer with a null Product. The map's [] gives null
  // for an absent id too, so this rests on the three lines asserted above.
  EXPECT_EQ(by_product[gone], nullptr);
  EXPECT_EQ(shop.get("/exportOrder/detailOrder?orderId=x2")["exportOrder"]["ExportLines"], TJson::array());

  EXPECT_EQ(shop.get("/exportOrder/detailOrder?orderId=other"), refusal("Không tồn tại đơn hàng"));
  EXPECT_EQ(shop.get("/exportOrder/detailOrder?orderId="), refusal(kValidateMessage));
  EXPECT_EQ(shop.get("/exportOrder/detailOrder"), refusal(kValidateMessage));
  EXPECT_EQ(shop.server->get("/exportOrder/detailOrder?orderId=x1"), (TJson{{"error", "not auth"}}));
}

TEST(ExportOrderNote, RebuildsTheSearchTextAndKeepsEverythingElse) {
  ExportShop shop;
  shop.add_order("x1", "XH1", at_minute(0), {}, {{"note", "cũ"}, {"noteImages", {"a.png"}}});
  const Json before = shop.export_row("x1");

  // textSearch, warehouseCode and time are keys the route must not take from the client. The
  // elements of noteImages are not held to texts: a number and an object are stored as they came.
  TJson body = {{"orderId", "x1"},      {"note", "Hỏng Vỡ"},         {"noteImages", {1, {{"k", "v"}}}},
                {"textSearch", "hack"}, {"warehouseCode", "XH9"}, {"time", "2020-01-01"}};
  EXPECT_EQ(shop.put("/exportOrder/changeNote", body), (TJson{{"error", nullptr}}));
  Json after = shop.export_row("x1");
  EXPECT_EQ(after["note"], "Hỏng Vỡ");
  EXPECT_EQ(after["noteImages"], Json::parse(R"([1, {"k": "v"}])"));
  // Made from the stored code and the new note, in lower case and without diacritics: XH1 and Hỏng
  // Vỡ, not the text that was sent.
  EXPECT_EQ(after["textSearch"], "xh1 hong vo");
  EXPECT_EQ(after["warehouseCode"], "XH1");
  EXPECT_EQ(after["time"], before["time"]);
  EXPECT_NE(after["updatedAt"], before["updatedAt"]);

  // A null note clears the text and is valid, whereas a body without the note key is refused
  // below.
  EXPECT_EQ(shop.put("/exportOrder/changeNote", {{"orderId", "x1"}, {"note", nullptr}, {"noteImages", TJson::array()}}),
            (TJson{{"error", nullptr}}));
  after = shop.export_row("x1");
  EXPECT_EQ(after["note"], nullptr);
  EXPECT_EQ(after["noteImages"], Json::array());
  EXPECT_EQ(after["textSearch"], "xh1");

  // Refusals leave the row as it was.
  shop.add_order("other", "XH5", at_minute(0), {}, {{"shopId", "another-shop"}});
  // Whole rows are kept, updatedAt included, so a refused request that only touched the time of
  // change would show too.
  const Json kept = shop.export_row("x1");
  const Json kept_other = shop.export_row("other");
  const std::pair<TJson, TJson> refusals[] = {
      {{{"orderId", "x1"}, {"noteImages", TJson::array()}}, refusal(kValidateMessage)},
      {{{"orderId", "x1"}, {"note", 5}, {"noteImages", TJson::array()}}, refusal(kValidateMessage)},
      {{{"orderId", "x1"}, {"note", "n"}}, refusal(kValidateMessage)},
      {{{"orderId", "x1"}, {"note", "n"}, {"noteImages", "a.png"}}, refusal(kValidateMessage)},
      {{{"orderId", ""}, {"note", "n"}, {"noteImages", TJson::array()}}, refusal(kValidateMessage)},
      {TJson::array({"x1"}), refusal(kValidateMessage)},
      {{{"orderId", "other"}, {"note", "n"}, {"noteImages", TJson::array()}}, refusal("Không tồn tại đơn hàng")},
  };
  for (const auto& [refused, answer] : refusals) EXPECT_EQ(shop.put("/exportOrder/changeNote", refused), answer) << refused;
  EXPECT_EQ(shop.export_row("x1"), kept);
  EXPECT_EQ(shop.export_row("other"), kept_other);
  EXPECT_EQ(shop.server->put("/exportOrder/changeNote", {{"orderId", "x1"}, {"note", "n"}, {"noteImages", TJson::array()}}),
            (TJson{{"error", "not auth"}}));
  EXPECT_EQ(shop.export_row("x1"), kept);
}

// x1..x3 by the owner, x4 by e2, one order of another shop; x2 and x3 hold
// product b.
struct ListedExports {
  ExportShop shop;
  std::string a, b;
  ListedExports() {
    a = shop.add_unit("Bia", "ca", 1, "Lon");
    b = shop.add_unit("Nước", "cb", 1, "Chai");
    // The search text is set by hand, since add_order would store just the code, in capitals and
    // without any words of a note.
    shop.add_order("x1", "XH1", at_minute(1), {{a, "ca", 2, 10}}, {{"textSearch", "xh1 vo"}});
    shop.add_order("x2", "XH2", at_minute(2), {{a, "ca", 1, 10}, {b, "cb", 1.5, 4}}, {{"textSearch", "xh2 hong"}});
    shop.add_order("x3", "XH3", at_minute(3), {{b, "cb", 3, 4}}, {{"textSearch", "xh3 hong vo"}});
    shop.add_order("x4", "XH4", at_minute(4), {{a, "ca", 1, 10}}, {{"employeeId", "e2"}, {"textSearch", "xh4"}});
    // Newest of all and with x1's code, this order would head a list that is not limited to the
    // shop.
    shop.add_order("y", "XH1", at_minute(5), {{a, "ca", 1, 10}}, {{"shopId", "another-shop"}});
  }
  Ids listed(const std::string& query) { return export_ids_of(shop.get("/exportOrder/list?" + query)); }
};

TEST(ExportOrderList, FirstPageMetaAndDefaults) {
  ListedExports s;
  TJson first = s.shop.get("/exportOrder/list");
  ASSERT_EQ(keys_in_order(first), (Ids{"error", "records", "meta"}));
  EXPECT_EQ(export_ids_of(first), (Ids{"x4", "x3", "x2", "x1"}));
  EXPECT_EQ(keys_in_order(first["records"][0]), keys_in_order(TJson::parse(s.shop.export_row("x4").dump())));
  // Summed over x1 to x4: 20 + 16 + 12 + 10 = 58 and 2 + 2.5 + 3 + 1 = 8.5. totalProduct adds up
  // each order's noProduct, 1 + 2 + 1 + 1 = 5, so a product counts again in each order that holds
  // it. The two counts are texts, the two sums numbers.
  EXPECT_EQ(first["meta"], TJson::parse(R"({"total": "4", "totalNetAmount": 58, "totalProduct": "5",
                                           "totalQuantities": 8.5})"));
  // With no row matched the count is "0", but the sums are null rather than 0.
  EXPECT_EQ(s.shop.get("/exportOrder/list?textSearch=nothing")["meta"],
            TJson::parse(R"({"total": "0", "totalNetAmount": null, "totalProduct": null, "totalQuantities": null})"));

  // Pages other than the first carry no meta; a huge page is empty.
  for (const char* later : {"page=2", "page=0", "page=-3", "page=NaN", "page=9223372036854775807", "page=1e300"}) {
    TJson reply = s.shop.get(std::string("/exportOrder/list?") + later);
    EXPECT_EQ(reply["meta"], nullptr) << later;
  }
  // page=0 lists the first rows, yet it gave no meta above: the meta goes by the page asked for,
  // not by the rows shown.
  EXPECT_EQ(s.listed("page=0"), (Ids{"x4", "x3", "x2", "x1"}));
  EXPECT_EQ(s.listed("page=2"), Ids{});
  // This page times 20 rows passes the 64-bit range; the answer must be an empty page, not one
  // from a wrapped offset.
  EXPECT_EQ(s.listed("page=9223372036854775807"), Ids{});
  EXPECT_EQ(s.listed("page=1e300"), Ids{});
  // 1.9 is cut to page 1, and abc falls back to page 1 too, so both carry the meta.
  EXPECT_EQ(s.shop.get("/exportOrder/list?page=1.9")["meta"]["total"], "4");
  EXPECT_EQ(s.shop.get("/exportOrder/list?page=abc")["meta"]["total"], "4");
  EXPECT_EQ(s.shop.server->get("/exportOrder/list"), (TJson{{"error", "not auth"}}));
}

TEST(ExportOrderList, SearchEmployeeProductsAndTimeChooseTheRows) {
  ListedExports s;
  // Expected ids are newest first. A filter that is broken JSON, a list, or has employee as a text
  // instead of a list sets no condition and gives all four rows. Both time bounds are inclusive:
  // minutes 2 to 3 give x3 and x2.
  const std::pair<std::string, Ids> cases[] = {
      {"textSearch=hong", {"x3", "x2"}},
      {"textSearch=%20vo", {"x3", "x1"}},        // spaces around two characters are kept
      {"textSearch=%20v%20", {"x4", "x3", "x2", "x1"}},  // one character: no condition
      {"textSearch=h%25", {}},                     // % taken literally
      {"filter=" + url_encode(R"({"employee": ["e2"]})"), {"x4"}},
      {"filter=" + url_encode(R"({"employee": [], "productIds": ["__b__"]})"), {"x3", "x2"}},
      {"filter=" + url_encode(R"({"employee": "e2"})"), {"x4", "x3", "x2", "x1"}},
      {"filter=" + url_encode(R"([{"employee": ["e2"]}])"), {"x4", "x3", "x2", "x1"}},
      {"filter=" + url_encode("{bad"), {"x4", "x3", "x2", "x1"}},
      {"startTime=" + url_encode(at_minute(2)) + "&endTime=" + url_encode(at_minute(3)), {"x3", "x2"}},
      {"startTime=" + url_encode(at_minute(3)), {"x4", "x3"}},
      {"endTime=" + url_encode(at_minute(1)), {"x1"}},
  };
  for (auto [query, expected] : cases) {
    // The five characters __b__ hold the place of the product id, which is put in after the
    // encoding. The loop takes each pair by copy, so query can be rewritten although cases is
    // const.
    if (auto at = query.find("__b__"); at != std::string::npos) query.replace(at, 5, s.b);
    EXPECT_EQ(s.listed(query), expected) << query;
  }
  // The totals follow the search: x2 and x3 give 16 + 12 = 28, 2 + 1 = 3 and 2.5 + 3 = 5.5.
  TJson chosen = s.shop.get("/exportOrder/list?textSearch=hong");
  EXPECT_EQ(chosen["meta"], TJson::parse(R"({"total": "2", "totalNetAmount": 28, "totalProduct": "3",
                                            "totalQuantities": 5.5})"));
}

TEST(ExportOrderList, PagesOfTwenty) {
  ExportShop shop;
  // Later orders get later times, so page 1 runs from o23 down to o4 and page 2 holds the rest.
  for (int i = 1; i <= 23; ++i) shop.add_order("o" + std::to_string(i), "XH" + std::to_string(i), at_minute(i), {});
  TJson first = shop.get("/exportOrder/list");
  ASSERT_EQ(first["records"].size(), 20u);
  EXPECT_EQ(first["records"][0]["orderId"], "o23");
  EXPECT_EQ(first["meta"]["total"], "23");
  EXPECT_EQ(export_ids_of(shop.get("/exportOrder/list?page=2")), (Ids{"o3", "o2", "o1"}));
}

// The list's page keys come off the (shopId, time) index in time order, with
// or without search and employee; the history reads the variant's lines
// through (shopId, classifyId).
TEST(ExportOrderList, ReadsThroughTheShopIndexes) {
  SyncedDb db(Json{{"shopId", "shop-1"}, {"shopName", "Shop"}});
  const Session session{"shop-1", "owner-1"};
  // Run without and with a search text, since the added condition must not turn the plan away from
  // the index.
  for (const char* text : {"", "hong"}) {
    SCOPED_TRACE(text);
    ExportOrderListQuery query{.text = text, .filter = {{"employee", {"e1"}}, {"productIds", Json::array()}}};
    // Has to exist before the serve call to see the statements that call runs; a new one per round
    // keeps the rounds apart.
    TableStatements statements(db.conn, "ExportOrders");
    ASSERT_TRUE(serve_export_order_list(db.conn, session, query));
    const std::string keys = query_plan(db.conn, statements.starting_with("SELECT rowid FROM"));
    EXPECT_NE(keys.find("INDEX ExportOrders_shopId_time (shopId=?)"), std::string::npos) << keys;
    // SQLite's plan names a temporary B-tree when it sorts the rows itself. Its absence shows that
    // the time order comes from the index, so a page does not need all of the shop's orders sorted
    // first.
    EXPECT_EQ(keys.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << keys;
    const std::string totals = query_plan(db.conn, statements.starting_with("SELECT COUNT(*)"));
    EXPECT_NE(totals.find("INDEX ExportOrders_shopId_time (shopId=?)"), std::string::npos) << totals;
  }
  // The history is refused for a variant without an active product, so one must exist for the
  // lines to be read.
  ASSERT_TRUE(insert_row(db.conn, "Products", {{"shopId", "shop-1"}, {"classifyId", "c1"}, {"active", true}}));
  TableStatements statements(db.conn, "ExportLines");
  ASSERT_TRUE(serve_export_history_of_product(db.conn, session, {"c1", 1}));
  const std::string lines = query_plan(db.conn, statements.starting_with("SELECT"));
  EXPECT_NE(lines.find("INDEX ExportLines_shopId_classifyId (shopId=? AND classifyId=?)"), std::string::npos) << lines;
}

TEST(ExportHistory, LinesOfTheVariantWithUnitsAndTheirOrders) {
  ExportShop shop;
  const std::string can = shop.add_unit("Bia lon", "c1", 1, "Lon");
  const std::string crate = shop.add_unit("Bia thùng", "c1", 24, "Thùng");
  const std::string old = shop.add_unit("Bia cũ", "c1", 6, "Lốc", false);
  const std::string water = shop.add_unit("Nước", "c2", 1, "Chai");
  shop.add_order("x1", "XH1", at_minute(1), {{can, "c1", 2, 10}, {water, "c2", 1, 5}});
  shop.add_order("x2", "XH2", at_minute(2), {{can, "c1", 1, 10}, {crate, "c1", 1, 240}});
  shop.add_order("x3", "XH3", at_minute(3), {{old, "c1", 1, 60}});
  shop.add_order("y", "XH1", at_minute(4), {{can, "c1", 5, 10}}, {{"shopId", "another-shop"}});

  TJson reply = shop.get("/exportOrder/getHistoryExportOfProduct?classifyId=c1");
  ASSERT_EQ(keys_in_order(reply), (Ids{"error", "data"}));
  const TJson& records = reply["data"]["listRecords"];
  // x3 gives one line, x2 two and x1 one; the water line belongs to c2 and order y to another
  // shop.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], (TJson{{"productId", old}, {"orderId", "x3"}, {"time", at_minute(3)}, {"quantity", 1},
                               {"priceCost", 60}, {"netAmount", 60}}));  // inactive: no unit keys
  // x2's two lines have the same time, so they are looked up by product rather than by position.
  std::map<std::string, TJson> by_product;
  for (const TJson& line : records) {
    if (line["orderId"] == "x2") by_product[line["productId"]] = line;
  }
  EXPECT_EQ(keys_in_order(by_product[crate]), (Ids{"productId", "orderId", "time", "quantity", "priceCost",
                                                   "netAmount", "ratioToBaseUnit", "unit", "unitBase"}));
  EXPECT_EQ(by_product[crate]["ratioToBaseUnit"], 24);
  EXPECT_EQ(by_product[crate]["unit"], "Thùng");
  EXPECT_EQ(records[3]["orderId"], "x1");
  EXPECT_EQ(records[3]["unit"], "Lon");
  const TJson& orders = reply["data"]["mapOrders"];
  EXPECT_EQ(keys_in_order(orders).size(), 3u);  // x2's two lines give one entry
  EXPECT_EQ(orders["x2"], (TJson{{"orderId", "x2"}, {"time", at_minute(2)}, {"warehouseCode", "XH2"}}));

  EXPECT_EQ(shop.get("/exportOrder/getHistoryExportOfProduct?classifyId=c1&page=0")["data"]["listRecords"].size(), 4u);
  // A page past the end is no error: the list and the map are both present and empty, for huge
  // numbers too.
  for (const char* past : {"2", "9223372036854775807", "1e300"}) {
    EXPECT_EQ(shop.get(std::string("/exportOrder/getHistoryExportOfProduct?classifyId=c1&page=") + past)["data"],
              TJson::parse(R"({"listRecords": [], "mapOrders": {}})"))
        << past;
  }

  // A variant whose products are all inactive, or unknown, has no history.
  shop.update("Products", {{"active", false}}, {F::Eq("classifyId", "c1")});
  // The lines of c1 are still stored; the products' active flag alone turns the answer into a
  // refusal.
  EXPECT_EQ(shop.get("/exportOrder/getHistoryExportOfProduct?classifyId=c1"),
            refusal("Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa"));
  EXPECT_EQ(shop.get("/exportOrder/getHistoryExportOfProduct?classifyId=zz"),
            refusal("Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa"));
  // Written out instead of using refusal(), because error must read validate on this route.
  const TJson frame_refusal = {{"error", "validate"}, {"ms", kValidateMessage}};
  EXPECT_EQ(shop.get("/exportOrder/getHistoryExportOfProduct"), frame_refusal);
  EXPECT_EQ(shop.get("/exportOrder/getHistoryExportOfProduct?classifyId="), frame_refusal);
  // No session is sent, yet the missing classifyId is what is answered: parameters are checked
  // before the session. With classifyId given, the next request gets as far as the session check.
  EXPECT_EQ(shop.server->get("/exportOrder/getHistoryExportOfProduct?page=1"), frame_refusal);
  EXPECT_EQ(shop.server->get("/exportOrder/getHistoryExportOfProduct?classifyId=c2"), (TJson{{"error", "not auth"}}));
}

}  // namespace

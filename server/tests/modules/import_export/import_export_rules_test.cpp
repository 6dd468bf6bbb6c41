// The import/export module's rules that are subtle enough for tables of
// their own: the product summary, the cost change per
// classify, list parameters, and the listener from hand-made payloads on a
// temporary database.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_list_query.hpp"
#include "text/json_fields.hpp"
#include "modules/import_export/listener.hpp"
#include "modules/import_export/meta_products.hpp"
#include "modules/import_export/price_change_by_classify.hpp"
#include "modules/money/collect_product_ids.hpp"
#include "../product/product_fixture.hpp"
#include "store/records.hpp"
#include "test_clock.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

// Runs the module's functions on literal JSON and its event listener on a temporary database, with
// no server in between. The first three tests feed in one edge after another and compare the
// results directly; build_import_meta_products differs in that it writes into the document it is
// given. The listener test takes a table of cases through one shared database under a pinned
// clock. Each round seeds an order, raises an event, compares the row before and after and then
// deletes it, which keeps the rounds independent.
TEST(ImportExportRules, ProductSummaryAndBaseUnits) {
  Json products = Json::object();
  auto product = [&](const std::string& id, Json fields) { products[id] = std::move(fields); };
  product("shirt", {{"productName", "Áo thun"},
                    {"classifies", {1, 2}},
                    {"properties", {{{"key", "Màu"}, {"value", "Đỏ"}}, {{"key", "Cỡ"}, {"value", "XL"}}}},
                    {"units", {1, 2}},
                    {"unit", "Thùng"}});
  product("odd", {{"productName", "Mũ"}, {"classifies", {1, 2}}, {"properties", "x"}});
  for (int i = 0; i < 7; ++i) product("p" + std::to_string(i), {{"productName", "Hàng " + std::to_string(i)}});
  // The shirt comes twice, and its quantities are added up in the place of its first line: 1.5 + 1
  // = 2.5.
  Json lines = Json::parse(R"([{"productId": "shirt", "quantity": 1.5}, {"productId": "odd", "quantity": 2},
    {"productId": "shirt", "quantity": 1}, {"productId": "p0", "quantity": 0}])");
  for (int i = 1; i < 7; ++i) lines.push_back({{"productId", "p" + std::to_string(i)}, {"quantity", "2"}});
  // With text in metaInfo the builder has to put an object in its place before it can store the
  // summary.
  Json document = {{"metaInfo", "not an object"}};
  build_import_meta_products(document, lines, products);
  const Json& entries = document["metaInfo"]["metaProducts"];
  // Eight products have a quantity above 0 (shirt, odd and p1 to p6), but the summary stops at six
  // entries. productIds has no such limit and keeps all nine.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0], (Json{{"quantity", 2.5}, {"text", "Áo thun Đỏ-XL (Thùng)"}}));
  // Two classifies call for a property text. Here properties is no list, so that text is empty and
  // the space before it stays.
  EXPECT_EQ(entries[1], (Json{{"quantity", 2}, {"text", "Mũ "}}));
  EXPECT_EQ(entries[2]["text"], "Hàng 1");  // p0 sums to 0: listed in productIds only
  EXPECT_EQ(document["productIds"].size(), 9u);
  EXPECT_EQ(document["productIds"][2], "p0");

  Json units = Json::parse(R"({"case": {"classifyId": "c1", "ratioToBaseUnit": 12},
    "can": {"classifyId": "c1", "ratioToBaseUnit": 1}, "can2": {"classifyId": "c1", "ratioToBaseUnit": 1},
    "loose": {"ratioToBaseUnit": 3}})");
  // The product with the smallest ratio stands for its classify: can (1) wins over case (12), and
  // of the equal can and can2 the first is kept. The loose product has no classifyId and goes
  // under "null", even though its ratio is 3.
  Json bases = base_unit_products_by_classify(units);
  EXPECT_EQ(keys_of(bases), (std::vector<std::string>{"c1", "null"}));
  EXPECT_EQ(bases["c1"]["ratioToBaseUnit"], 1);
  EXPECT_EQ(bases["c1"], units["can"]);
}

TEST(ImportExportRules, CostChangePerClassify) {
  struct Case {
    const char* name;
    Json base;       // the classify's base-unit product
    double old_net;  // stored line netAmount
    double new_net;  // body line netAmount
    Json expected;   // {newPriceCost, changeMoney}
  };
  // The change is new net minus old net, spread over the stock: 10 x 100 + 200 = 1200, and 1200 /
  // 10 = 120. With 1 in stock a change of -500 would leave 100 - 500 = -400, so the cost stays and
  // no money is reported as changed.
  const Case cases[] = {
      {"stock takes the change",
       {{"priceCost", 100}, {"noInventory", 10}, {"ratioToBaseUnit", 1}},
       1000,
       1200,
       {{"newPriceCost", 120}, {"changeMoney", 200}}},
      {"no stock keeps the cost",
       {{"priceCost", 100}, {"noInventory", 0}, {"ratioToBaseUnit", 1}},
       1000,
       1200,
       {{"newPriceCost", 100}, {"changeMoney", 0}}},
      {"value below zero keeps the cost",
       {{"priceCost", 100}, {"noInventory", 1}, {"ratioToBaseUnit", 1}},
       1000,
       500,
       {{"newPriceCost", 100}, {"changeMoney", 0}}},
      {"ratio 0 gives null",
       {{"priceCost", 100}, {"noInventory", 0}, {"ratioToBaseUnit", 0}},
       1000,
       1200,
       {{"newPriceCost", nullptr}, {"changeMoney", 0}}},
  };
  for (const Case& c : cases) {
    Json base = c.base;
    // The ids are the same in all cases: "p" joins the product, the stored line and the body line,
    // and "c" becomes the key of the result.
    base["productId"] = "p";
    base["classifyId"] = "c";
    Json detail = {{"ImportLines", {{{"productId", "p"}, {"netAmount", c.old_net}}}}};
    Json lines = {{{"productId", "p"}, {"netAmount", c.new_net}}};
    EXPECT_EQ(compute_price_change_by_classify({{"p", base}}, detail, lines), (Json{{"c", c.expected}})) << c.name;
  }
  // A body line with no stored line of its product falls back to the cost.
  Json base = {{"productId", "p"}, {"classifyId", 7}, {"priceCost", 50}, {"noInventory", 4}, {"ratioToBaseUnit", 2}};
  // The cost of one base unit is 50 / 2 = 25. There is no stored net amount to set the 9 against,
  // so changeMoney is 0. The numeric classifyId 7 turns into the text key "7".
  EXPECT_EQ(compute_price_change_by_classify({{"p", base}}, Json::object(), {{{"productId", "p"}, {"netAmount", 9}}}),
            (Json{{"7", {{"newPriceCost", 25}, {"changeMoney", 0}}}}));
}

TEST(ImportExportRules, ListParametersFallBackToTheirDefaults) {
  auto query = [](std::vector<std::pair<std::string, std::string>> params) {
    QueryParams q;
    for (auto& [k, v] : params) q.first.emplace(k, v);
    return read_import_order_list_query(q);
  };
  EXPECT_EQ(query({}).page_index, 0);
  EXPECT_EQ(query({}).status, 1);
  EXPECT_EQ(query({}).filter, default_import_order_filter());
  // Pages count from 1 and lose their fraction, so 3.9 is page 3 and index 2.
  EXPECT_EQ(query({{"page", "3.9"}}).page_index, 2);
  EXPECT_EQ(query({{"page", " 3"}}).page_index, 0);  // not trimmed: unreadable
  // Taking 1 off the smallest 64-bit integer would overflow, so the index stays at that value.
  EXPECT_EQ(query({{"page", "-9223372036854775808"}}).page_index, std::numeric_limits<std::int64_t>::min());
  // Status is read more leniently than page: NaN gives 0 and surrounding spaces are dropped, while
  // a word falls back to 1.
  EXPECT_EQ(query({{"status", "NaN"}}).status, 0);
  EXPECT_EQ(query({{"status", " 2.7 "}}).status, 2);
  EXPECT_EQ(query({{"status", "hai"}}).status, 1);
  // A JSON null is a valid filter and replaces the default. Text after a complete JSON value makes
  // the whole parameter unreadable, which brings the default back.
  EXPECT_EQ(query({{"filter", " null "}}).filter, nullptr);
  EXPECT_EQ(query({{"filter", "{} x"}}).filter, default_import_order_filter());
  // A bare date is taken as midnight at UTC+7, which is 17:00 UTC on the day before. Text that is
  // no date is passed on as it came.
  EXPECT_EQ(query({{"startTime", "2024-05-01"}}).start_time, "2024-04-30T17:00:00.000Z");
  EXPECT_EQ(query({{"startTime", "hôm qua"}}).start_time, "hôm qua");

  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // A negative page index starts at row 0. In the last case the product would exceed 64 bits, so
  // it stops at the largest value instead of wrapping round.
  EXPECT_EQ(saturating_page_offset(-5, 20), 0);
  EXPECT_EQ(saturating_page_offset(3, 20), 60);
  EXPECT_EQ(saturating_page_offset(max - 1, 20), max);

  // Each element gives one id in its own position. A number stays a number, and a missing id, a
  // null id and an element that is no object all become null.
  EXPECT_EQ(collect_product_ids(Json::parse(R"([{"productId": "a"}, {"productId": 5}, {}, 3, {"productId": null}])")),
            (std::vector<Json>{"a", 5, nullptr, nullptr, nullptr}));
}

// The listener on a temporary database: each case seeds one import order
// with the given extraInfo, raises one hand-made event and reads extraInfo.
TEST(ImportExportRules, ListenerKeepsMultiRecallDataInStep) {
  struct Case {
    const char* name;
    const char* event;
    const char* payload;  // "ORDER" stands for the seeded order's id
    Json stored;          // extraInfo before (null: none)
    Json expected;        // extraInfo after
    bool rewritten;       // updatedAt moved
  };
  // Several removal cases start from this data, where dropping P1 has to leave P2 untouched.
  const Json info = Json::parse(R"({"P1": {"q": 1}, "P2": {"q": 2}})");
  // A recall is applied for type 1, as a number or as text, and a cancelled entry for type 11 with
  // Import_Order as its source. The removal writes only when the stored data is truthy: an empty
  // object is written back unchanged, while empty text leaves the row alone.
  const Case cases[] = {
      {"recall of type 1 copies the data",
       "Process_MultiRecall",
       R"({"orderId": "ORDER", "type": 1, "multiRecallInfo": {"P9": 3}})",
       {{"keep", 1}},
       {{"keep", 1}, {"multiRecallInfo", {{"P9", 3}}}},
       true},
      {"type as text",
       "Process_MultiRecall",
       R"({"orderId": "ORDER", "type": " 1 ", "multiRecallInfo": 4})",
       nullptr,
       {{"multiRecallInfo", 4}},
       true},
      {"no data makes it null",
       "Process_MultiRecall",
       R"({"orderId": "ORDER", "type": 1})",
       {{"multiRecallInfo", 1}},
       {{"multiRecallInfo", nullptr}},
       true},
      {"type 2 is a sell order's",
       "Process_MultiRecall",
       R"({"orderId": "ORDER", "type": 2, "multiRecallInfo": 1})",
       {{"keep", 1}},
       {{"keep", 1}},
       false},
      {"another shop",
       "Process_MultiRecall",
       R"({"orderId": "ORDER", "type": 1, "shopId": "shop-2", "multiRecallInfo": 1})",
       {{"keep", 1}},
       {{"keep", 1}},
       false},
      {"cancelled entry removes its product",
       "Cancel_Pay_DebtGoods_MultiRecall_Data",
       R"({"type": 11, "debtGoods": {"referFromName": "Import_Order", "referFromId": "ORDER", "productId": "P1"}})",
       {{"multiRecallInfo", info}},
       {{"multiRecallInfo", {{"P2", {{"q", 2}}}}}},
       true},
      {"product not in the data still rewrites",
       "Cancel_Pay_DebtGoods_MultiRecall_Data",
       R"({"type": "11", "debtGoods": {"referFromName": "Import_Order", "referFromId": "ORDER"}})",
       {{"multiRecallInfo", info}},
       {{"multiRecallInfo", info}},
       true},
      {"empty object is truthy",
       "Cancel_Pay_DebtGoods_MultiRecall_Data",
       R"({"type": 11, "debtGoods": {"referFromName": "Import_Order", "referFromId": "ORDER", "productId": "P1"}})",
       {{"multiRecallInfo", Json::object()}},
       {{"multiRecallInfo", Json::object()}},
       true},
      {"empty text writes nothing",
       "Cancel_Pay_DebtGoods_MultiRecall_Data",
       R"({"type": 11, "debtGoods": {"referFromName": "Import_Order", "referFromId": "ORDER", "productId": "P1"}})",
       {{"multiRecallInfo", ""}},
       {{"multiRecallInfo", ""}},
       false},
      {"type 22 is not handled",
       "Cancel_Pay_DebtGoods_MultiRecall_Data",
       R"({"type": 22, "debtGoods": {"referFromName": "Import_Order", "referFromId": "ORDER", "productId": "P1"}})",
       {{"multiRecallInfo", info}},
       {{"multiRecallInfo", info}},
       false},
      {"a sell order's entry",
       "Cancel_Pay_DebtGoods_MultiRecall_Data",
       R"({"type": 11, "debtGoods": {"referFromName": "Sell_Order", "referFromId": "ORDER", "productId": "P1"}})",
       {{"multiRecallInfo", info}},
       {{"multiRecallInfo", info}},
       false},
      {"other events",
       "Change_Status_Import_Order",
       R"({"orderId": "ORDER", "type": 1, "multiRecallInfo": 1})",
       {{"keep", 1}},
       {{"keep", 1}},
       false},
  };
  CatalogueDb db;
  // With the clock pinned, updatedAt moves only when the test advances the time and the listener
  // then writes.
  set_test_clock(1700000000000);
  for (const Case& c : cases) {
    Json row = {{"shopId", db.session.shopId}, {"status", 2}};
    if (!c.stored.is_null()) row["extraInfo"] = c.stored;
    auto order = insert_row(db.conn, "ImportOrders", row);
    ASSERT_TRUE(order);
    const std::string id = (*order)["orderId"];
    // The insert left extraInfo out, and this update makes the column an explicit null. Its empty
    // filter matches every row, which here is just the new order, because each round ends by
    // deleting them all.
    if (c.stored.is_null()) {
      ASSERT_TRUE(update_rows(db.conn, "ImportOrders", {{"extraInfo", nullptr}}, {}));
    }
    auto before = select_row_by_pk(db.conn, "ImportOrders", id);
    ASSERT_TRUE(before && *before);
    std::string payload = c.payload;
    // The search is case-sensitive, so it finds the placeholder and not the "Order" inside
    // "Import_Order". A new case needs the placeholder too: without it find returns npos and
    // replace throws.
    payload.replace(payload.find("ORDER"), 5, id);
    // Without this step a rewrite would carry the same updatedAt as the insert and look like no
    // write at all.
    advance_test_clock(1000);
    // An event that does not concern the order must still report success, so the ignored cases
    // pass here too.
    ASSERT_TRUE(on_import_export_event(db.conn, db.session, c.event, Json::parse(payload))) << c.name;
    auto after = select_row_by_pk(db.conn, "ImportOrders", id);
    ASSERT_TRUE(after && *after);
    EXPECT_EQ((**after)["extraInfo"], c.expected) << c.name;
    // This tells a rewrite with equal content apart from no write, which extraInfo alone cannot
    // show, as in the case of a product that is not in the data.
    EXPECT_EQ((**after)["updatedAt"] != (**before)["updatedAt"], c.rewritten) << c.name;
    ASSERT_TRUE(delete_rows(db.conn, "ImportOrders", {}));
  }
  // The pinned time is cleared so that it does not carry over into tests that run later in the
  // same process.
  set_test_clock(std::nullopt);
}

}  // namespace

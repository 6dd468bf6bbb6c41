// The goods a customer owes back for an order's products (needRecallInfo in
// extraInfo), from the shop's active recall products; and the line summaries
// the sale and rent roads share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/orders/order_summaries.hpp"
#include "modules/sell_order/recall_info.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

struct RecallInfo : ::testing::Test {
  SyncedDb db{Json{{"shopId", "S"}}};
  Json products = Json::object();

  void SetUp() override {
    recall_product("shell", {{"productName", "Vỏ bình"}, {"unit", "cái"}, {"properties", {{{"value", "19L"}}}}});
    recall_product("crate", {{"productName", "Két"}, {"unit", "két"}});
    recall_product("old", {{"active", false}});
    recall_product("elsewhere", {{"shopId", "T"}});
    for (const auto& [id, recall] : std::vector<std::pair<std::string, Json>>{{"water", "shell"},
                                                                              {"water2", "shell"},
                                                                              {"beer", "crate"},
                                                                              {"plain", nullptr},
                                                                              {"zero", 0},
                                                                              {"blank", ""},
                                                                              {"no", false},
                                                                              {"retired", "old"},
                                                                              {"foreign", "elsewhere"}})
      products[id] = {{"productId", id}, {"recallId", recall}};
  }
  void recall_product(const std::string& id, const Json& fields) {
    Json row = {{"productId", id}, {"shopId", "S"}, {"type", 1}, {"ratioToBaseUnit", 1}};
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    ASSERT_TRUE(insert_row(db.conn, "Products", row));
  }
  static Json line(const std::string& id, const Json& quantity) { return {{"productId", id}, {"quantity", quantity}}; }
};

TEST_F(RecallInfo, QuantitiesPerRecallProductInFirstSeenOrder) {
  Json body = {{"extraInfo", {{"retainedChange", 5}, {"needRecallInfo", "client's"}, {"z", 1}}}, {"note", "n"}};
  const std::vector<Json> lines{line("beer", 1.5),   line("water", 2), line("plain", 9),
                                line("water2", "3"), line("beer", 1),  line("ghost", 4)};
  ASSERT_TRUE(build_need_recall_info(db.conn, body, lines, products, "S"));
  const Json& extra = body["extraInfo"];
  std::vector<std::string> keys;
  for (auto it = extra.begin(); it != extra.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"retainedChange", "needRecallInfo", "z"}));
  const Json& info = extra["needRecallInfo"];
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info.begin().key(), "crate");
  Json crate = info["crate"];
  EXPECT_EQ(crate.dump(), R"({"quantity":2.5,"productName":"Két","unit":"két","properties":[],"ratioToBaseUnit":1,)"
                          R"("unitBase":null})");
  EXPECT_EQ(info["shell"]["quantity"], 5);
  EXPECT_EQ(info["shell"]["productName"], "Vỏ bình");
  EXPECT_EQ(info["shell"]["properties"][0]["value"], "19L");
  EXPECT_TRUE(info["shell"]["quantity"].is_number_integer());
}

TEST_F(RecallInfo, NothingOwedRemovesTheKey) {
  struct Case {
    const char* name;
    Json extra;
    std::vector<Json> lines;
    std::string result;
  } cases[] = {
      {"no recall ids",
       {{"needRecallInfo", {{"x", 1}}}, {"a", 1}, {"b", 2}},
       {line("plain", 1), line("zero", 1), line("blank", 1), line("no", 1)},
       R"({"b":2,"a":1})"},
      {"extraInfo null", nullptr, {line("plain", 1)}, "{}"},
      {"only inactive or foreign recall products", {{"a", 1}}, {line("retired", 1), line("foreign", 2)}, R"({"a":1})"},
  };
  for (const Case& c : cases) {
    Json body = {{"extraInfo", c.extra}};
    ASSERT_TRUE(build_need_recall_info(db.conn, body, c.lines, products, "S")) << c.name;
    EXPECT_EQ(body["extraInfo"].dump(), c.result) << c.name;
  }
  Json without = {{"note", "n"}};
  ASSERT_TRUE(build_need_recall_info(db.conn, without, std::vector<Json>{}, products, "S"));
  EXPECT_EQ(without.dump(), R"({"note":"n","extraInfo":{}})");
}

TEST_F(RecallInfo, ALoadErrorLeavesTheBodyAsItWas) {
  ASSERT_TRUE(db.conn.exec("DROP TABLE Products"));
  Json body = {{"extraInfo", {{"needRecallInfo", "kept"}}}};
  const Json before = body;
  EXPECT_FALSE(build_need_recall_info(db.conn, body, std::vector<Json>{line("water", 1)}, products, "S"));
  EXPECT_EQ(body, before);
}

TEST(OrderSummaries, DistinctProductsAndNoteTexts) {
  const std::vector<Json> lines{{{"productId", "a"}, {"note", "ít đá"}},
                                {{"productId", 5}, {"note", 12}},
                                {{"productId", "a"}, {"note", nullptr}},
                                {{"note", {{"x", 1}}}},
                                Json::object()};
  EXPECT_EQ(count_line_products(lines), 3u);  // "a", "5" and the empty id
  EXPECT_EQ(collect_note_texts(lines), (std::vector<std::string>{"ít đá", "12", "", "", ""}));
  EXPECT_EQ(count_line_products({}), 0u);
}

}  // namespace

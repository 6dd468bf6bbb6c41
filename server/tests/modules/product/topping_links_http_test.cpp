// Setting on which products a topping may be added, over HTTP: every row of
// a wanted group and unit gets it once, every copy leaves the rows of
// dropped pairs, the writes come additions first, and a refusal writes
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "product_list_fixture.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kOldTime = "2024-01-01T00:00:00.000Z";

// productId -> {toppingIds, updatedAt} of every Products row.
std::map<std::string, Json> topping_lists(DbConn& db) {
  StoreQuery read;
  read.columns = std::vector<FieldName>{"productId", "toppingIds", "updatedAt"};
  auto rows = select_rows(db, "Products", std::move(read));
  EXPECT_TRUE(rows);
  std::map<std::string, Json> lists;
  if (rows)
    for (const Json& row : *rows) lists[row["productId"].get<std::string>()] = Json::array({row["toppingIds"], row["updatedAt"]});
  return lists;
}

// The shop of the topping "T": group p (classifies a and b in units 0 and
// 1), group q whose unit 0 holds T, group r whose one row holds it, a row
// of group n without unit, inactive and foreign rows; all stamped long ago.
struct ToppingShop : ProductListShop {
  ToppingShop() {
    add("T", {{"isTopping", true}});
    auto row = [&](const char* id, const char* group, const Json& unit, int order, Json toppings, Json more = {}) {
      Json record = {{"groupId", group}, {"unitId", unit},          {"orderInGroup", order},
                     {"toppingIds", std::move(toppings)}, {"updatedAt", kOldTime}};
      if (more.is_object()) record.update(more);
      add(id, record);
    };
    row("p-a0", "p", 0, 1, {"x", "T"});
    row("p-b0", "p", 0, 2, {"y"});
    row("p-a1", "p", 1, 3, Json::array());
    row("p-b1", "p", 1, 4, Json::array());
    row("n", "n", nullptr, 5, Json::array());
    row("q-a0", "q", 0, 6, {"T", "z", "T"});
    row("q-b0", "q", 0, 7, {"T"});
    row("r0", "r", 0, 8, {"T"});
    row("p-gone", "p", 0, 9, Json::array(), {{"active", false}});
    row("q-gone", "q", 0, 10, {"T"}, {{"active", false}});
    row("p-foreign", "p", 0, 11, Json::array(), {{"shopId", kOtherShopId}});
  }
  TJson link(const TJson& links) { return put("/product/linkProductsToTopping", {{"productId", "T"}, {"dataLinks", links}}); }
};

TEST(ToppingLinksHttp, WantedPairsGetTheToppingOnEveryRowAndDroppedPairsLoseEveryCopy) {
  ToppingShop shop;
  const auto before = topping_lists(shop.db);
  // Every update of a product row, in order.
  ASSERT_TRUE(shop.db.exec("CREATE TABLE \"LinkWrites\" (\"productId\" TEXT); "
                           "CREATE TRIGGER \"log_link_writes\" AFTER UPDATE ON \"Products\" BEGIN "
                           "INSERT INTO \"LinkWrites\" VALUES (new.\"productId\"); END"));

  const TJson links = TJson::array({{{"groupId", "p"}, {"unitId", 0}},
                                    {{"groupId", "p"}, {"unitId", 1}, {"other", "ignored"}},
                                    {{"groupId", "p"}, {"unitId", 0}},
                                    {{"groupId", "r"}, {"unitId", 0}},
                                    {{"groupId", "n"}},
                                    "not an entry"});
  EXPECT_EQ(shop.link(links), (TJson{{"error", nullptr}}));

  const std::map<std::string, Json> changed = {
      {"p-b0", Json::array({"y", "T"})}, {"p-a1", Json::array({"T"})}, {"p-b1", Json::array({"T"})},
      {"n", Json::array({"T"})},         {"q-a0", Json::array({"z"})}, {"q-b0", Json::array()}};
  const auto after = topping_lists(shop.db);
  for (const auto& [id, was] : before) {
    auto it = changed.find(id);
    if (it == changed.end()) {
      EXPECT_EQ(after.at(id), was) << id;  // right already, inactive or foreign: not written
      continue;
    }
    EXPECT_EQ(after.at(id)[0], it->second) << id;
    EXPECT_GT(after.at(id)[1].get<std::string>(), kOldTime) << id;
  }

  // Additions in orderInGroup order, then removals.
  std::vector<std::string> writes;
  auto st = shop.db.prepare("SELECT \"productId\" FROM \"LinkWrites\" ORDER BY rowid");
  ASSERT_TRUE(st);
  while (*st->step()) writes.push_back(st->text(0));
  ASSERT_EQ(writes.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 4),
            (std::vector<std::string>{"p-b0", "p-a1", "p-b1", "n"}));
  EXPECT_EQ(sorted_texts({writes[4], writes[5]}), (std::vector<std::string>{"q-a0", "q-b0"}));

  // The topping list counts each group and unit once.
  EXPECT_EQ(shop.get("/product/listTopping")["mapCountLinks"], (TJson{{"T", 4}}));
}

TEST(ToppingLinksHttp, NoWantedPairsTakeTheToppingFromEveryActiveProduct) {
  for (const TJson& body : {TJson{{"productId", "T"}}, TJson{{"productId", "T"}, {"dataLinks", nullptr}},
                            TJson{{"productId", "T"}, {"dataLinks", "p"}}}) {
    ToppingShop shop;
    EXPECT_EQ(shop.put("/product/linkProductsToTopping", body), (TJson{{"error", nullptr}})) << body.dump();
    const auto after = topping_lists(shop.db);
    for (const auto& [id, lists] : after) {
      const Json& toppings = lists[0];
      const bool holds = std::find(toppings.begin(), toppings.end(), Json("T")) != toppings.end();
      EXPECT_EQ(holds, id == "q-gone") << id << " " << body.dump();
    }
    EXPECT_EQ(after.at("p-a0")[0], Json::array({"x"}));
    EXPECT_EQ(shop.get("/product/listTopping")["mapCountLinks"], TJson::object());
  }
}

TEST(ToppingLinksHttp, RefusalsWriteNothing) {
  ToppingShop shop;
  const auto before = topping_lists(shop.db);
  TJson fifty = TJson::array();
  for (int i = 0; i < 50; ++i) fifty.push_back({{"groupId", "g" + std::to_string(i)}, {"unitId", 0}});
  TJson fifty_one = fifty;
  fifty_one.push_back({{"groupId", "p"}, {"unitId", 1}});

  const TJson refused[] = {{{"productId", "T"}, {"dataLinks", fifty_one}},
                           {{"dataLinks", TJson::array()}},
                           {{"productId", ""}},
                           {{"productId", 7}},
                           {{"productId", nullptr}},
                           TJson::array({"T"})};
  for (const TJson& body : refused) {
    EXPECT_EQ(shop.put("/product/linkProductsToTopping", body), refusal(kInvalidDataMessage)) << body.dump();
    EXPECT_EQ(topping_lists(shop.db), before) << body.dump();
  }
  EXPECT_EQ(shop.server->put("/product/linkProductsToTopping", {{"productId", "T"}}), (TJson{{"error", "not auth"}}));
  EXPECT_EQ(topping_lists(shop.db), before);

  // Fifty pairs pass; none of them names a group of the shop.
  EXPECT_EQ(shop.link(fifty), (TJson{{"error", nullptr}}));
  EXPECT_EQ(topping_lists(shop.db).at("r0")[0], Json::array());
}

}  // namespace

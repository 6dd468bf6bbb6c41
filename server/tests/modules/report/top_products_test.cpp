// The products offered for social sharing through HTTP: the ranking over the
// last 30 days (returns count 0; other statuses and older lines not at all),
// the strongest seller standing for its group, toppings, inactive products
// and the repair service left out, and the top-up that a product without a
// group used to empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../shop_settings/seeded_shop.hpp"
#include "text/client_time.hpp"
#include "text/time.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

class TopProductsTest : public SeededShopTest {
 protected:
  const std::string& shop() const { return fx.session.shopId; }

  void product(const char* id, const Json& group, int order_in_group, bool topping = false, bool active = true) {
    insert("Products", Json{{"productId", id}, {"shopId", shop()}, {"groupId", group}, {"orderInGroup", order_in_group},
                            {"isTopping", topping}, {"active", active}, {"productName", id}, {"price", 10}});
  }
  void sold(const std::string& product_id, double quantity, int days_ago = 1, int kind = 1, int status = 5) {
    static int next = 0;
    insert("SellLines", Json{{"orderLineId", "t" + std::to_string(++next)}, {"shopId", shop()},
                             {"productId", product_id}, {"quantity", quantity}, {"kindOfOrder", kind},
                             {"orderStatus", status},
                             {"time", add_seconds_to_time_text(format_now_iso(), -days_ago * 86'400)}});
  }
  std::vector<std::string> top() {
    TJson reply = fx.get("/notify/socialShare/topProducts");
    EXPECT_TRUE(ok(reply)) << reply.dump();
    std::vector<std::string> out;
    for (const TJson& row : reply["topProducts"]) out.push_back(row["productId"]);
    return out;
  }
};

TEST_F(TopProductsTest, BestSellerStandsForItsGroupAndAGrouplessOneKeepsTheTopUp) {
  product("a", "g1", 1);
  product("b", "g1", 2);
  product("topping", "g3", 1, true);
  product("off", "g4", 1, false, false);
  product("loose", nullptr, 1);  // no group
  product("c", "g2", 1);
  product("c2", "g2", 2);
  product("d", "g5", 1);  // the top-up's one candidate
  sold("a", 5);
  sold("b", 9);
  sold("a", 100, 1, -1);  // a return counts 0
  sold("a", 100, 1, 1, 6);  // cancelled: not counted
  sold("topping", 20);
  sold("off", 30);
  sold("loose", 3);
  sold(shop(), 100);       // the repair service
  sold("c", 500, 40);     // older than 30 days
  sold("c2", 1, 1, 3, 2);  // a rent held by a deposit

  // b outsells a in g1; c2 stands for g2, so c stays out of the top-up,
  // and the chosen product without a group does not empty it.
  EXPECT_EQ(top(), (std::vector<std::string>{"b", "loose", "c2", "d"}));
}

TEST_F(TopProductsTest, NoSalesGivesTheFirstVariantsOfGroups) {
  for (int i = 0; i < 12; ++i) product(("p" + std::to_string(i)).c_str(), "grp" + std::to_string(i), 1);
  product("second", "grp0", 2);
  product("topping", "gt", 1, true);
  std::vector<std::string> listed = top();
  EXPECT_EQ(listed.size(), 10u);
  for (const std::string& id : listed) EXPECT_EQ(id[0], 'p') << id;
}

}  // namespace

// The deposit totals of GET /rentOrder/listV34 read from the stored leaves
// of extraInfo: every form a member may take reads as number_field reads it.
#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "modules/rent_order/rent_deposit_totals.hpp"
#include "query_plan.hpp"
#include "rent_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

TEST(RentDepositTotals, MembersReadAsNumbersInEveryForm) {
  RentShop s;
  struct Case {
    const char* name;
    Json value;
    double reads;
  };
  const Case cases[] = {
      {"number", 50, 50},        {"fraction", 0.25, 0.25},   {"text", " 40 ", 40}, {"true", true, 1},
      {"false", false, 0},       {"null", nullptr, 0},       {"bad text", "abc", 0}, {"list", Json::array({7}), 0},
      {"object", Json{{"depositHoldDate", 9}}, 0},
  };
  double hold = 0, warrant = 0, owed = 0;
  for (const Case& c : cases) {
    s.seed_rent({{"statusOfOrder", 2}, {"extraInfo", {{"depositHoldDatePays", Json::array()}, {"depositHoldDate", c.value}}}});
    s.seed_rent({{"statusOfOrder", 4}, {"extraInfo", {{"depositWarrant", c.value}, {"pickupPays", Json::array()}}}});
    s.seed_rent({{"statusOfOrder", 5},
                 {"returnLevel", 11},
                 {"extraInfo", {{"needReturnMoney", 100}, {"cashback", c.value}}}});
    hold += c.reads;
    warrant += c.reads;
    owed += 100 - c.reads;
    const TJson info = s.get("/rentOrder/listV34")["statisticInfo"];
    EXPECT_DOUBLE_EQ(info["depositHoldDate"].get<double>(), hold) << c.name;
    EXPECT_DOUBLE_EQ(info["depositWarrant"].get<double>(), warrant) << c.name;
    EXPECT_DOUBLE_EQ(info["depositCashback"].get<double>(), owed) << c.name;
  }
  // Rentals without extraInfo, or returned ones settled in full, add nothing;
  // nor do members of another status.
  s.seed_rent({{"statusOfOrder", 2}, {"extraInfo", nullptr}});
  s.seed_rent({{"statusOfOrder", 5}, {"returnLevel", 0}, {"extraInfo", {{"needReturnMoney", 500}}}});
  s.seed_rent({{"statusOfOrder", 4}, {"extraInfo", {{"depositHoldDate", 500}, {"needReturnMoney", 500}}}});
  const TJson info = s.get("/rentOrder/listV34")["statisticInfo"];
  EXPECT_DOUBLE_EQ(info["depositHoldDate"].get<double>(), hold);
  EXPECT_DOUBLE_EQ(info["depositWarrant"].get<double>(), warrant);
  EXPECT_DOUBLE_EQ(info["depositCashback"].get<double>(), owed);
}

// Each returned order adds its own needReturnMoney less its cashback, as one
// term: summing the members one by one would lose the 1 beside 1e16.
TEST(RentDepositTotals, ReturnedOrderAddsOneTerm) {
  RentShop s;
  s.seed_rent({{"statusOfOrder", 5}, {"returnLevel", 10}, {"extraInfo", {{"needReturnMoney", 1}}}});
  s.seed_rent({{"statusOfOrder", 5}, {"returnLevel", 10}, {"extraInfo", {{"needReturnMoney", 1e16}, {"cashback", 1e16}}}});
  s.seed_rent({{"statusOfOrder", 5}, {"returnLevel", 11}, {"extraInfo", {{"cashback", 0.5}}}});
  EXPECT_DOUBLE_EQ(s.get("/rentOrder/listV34")["statisticInfo"]["depositCashback"].get<double>(), 0.5);
}

// One statement per summed status finds each listed rental's amounts by a
// probe of the partial index of the deposit leaves per path of its status,
// reading nothing else of Attrs; with no filter the rentals come from their
// own covering index, no rental row read.
TEST(RentDepositTotals, ReadThroughTheDepositLeafIndex) {
  SyncedDb db;
  ASSERT_TRUE(insert_row(db.conn, "SellOrders",
                         {{"orderId", "r1"},
                          {"shopId", "S"},
                          {"kindOfOrder", 3},
                          {"statusOfOrder", 2},
                          {"extraInfo", {{"depositHoldDate", 70}, {"depositHoldDatePays", {{{"amount", 70}}}}}}}));
  Json info = Json::object();
  const std::vector<std::string> statements = traced_statements(db.conn, [&] {
    EXPECT_TRUE(add_rent_deposit_totals(db.conn, {StoreFilter::Eq("shopId", "S"), StoreFilter::Eq("kindOfOrder", 3)},
                                        info));
  });
  EXPECT_EQ(info["depositHoldDate"], 70);
  ASSERT_EQ(statements.size(), 3u);
  for (const std::string& sql : statements) {
    const std::string plan = query_plan(db.conn, sql);
    EXPECT_NE(plan.find("SEARCH a USING COVERING INDEX Attrs_rent_deposits (id=? AND path=?)"), std::string::npos)
        << plan;
  }
  const auto whole_shop = [&](const StoreFilter& status) {
    return traced_statements(db.conn, [&] {
      EXPECT_TRUE(add_rent_deposit_totals(
          db.conn, {StoreFilter::Eq("shopId", "S"), StoreFilter::Eq("kindOfOrder", 3), status}, info));
    });
  };
  for (const std::string& sql : whole_shop(StoreFilter::NotIn("statusOfOrder", {3, 6}))) {
    const std::string plan = query_plan(db.conn, sql);
    EXPECT_NE(plan.find("USING COVERING INDEX SellOrders_rent_deposits"), std::string::npos) << plan;
  }
  EXPECT_EQ(info["depositHoldDate"], 70);
}

// Given the first page's status groups, a status no group counts is not
// read (its statement would find nothing); the statuses counted sum as
// without the groups.
TEST(RentDepositTotals, StatusesNoGroupCountsAreNotRead) {
  SyncedDb db;
  const std::vector<StoreFilter> conditions = {StoreFilter::Eq("shopId", "S"), StoreFilter::Eq("kindOfOrder", 3)};
  const auto read = [&](Json& info) {
    auto groups = group_order_statuses(db.conn, conditions, false, "moneyFromCustomer");
    EXPECT_TRUE(groups.has_value());
    return traced_statements(db.conn, [&] { EXPECT_TRUE(add_rent_deposit_totals(db.conn, conditions, *groups, info)); });
  };
  Json info = Json::object();
  EXPECT_TRUE(read(info).empty());
  EXPECT_EQ(info, (Json{{"depositHoldDate", 0}, {"depositWarrant", 0}, {"depositCashback", 0}}));
  ASSERT_TRUE(insert_row(db.conn, "SellOrders",
                         {{"orderId", "r1"},
                          {"shopId", "S"},
                          {"kindOfOrder", 3},
                          {"statusOfOrder", 4},
                          {"extraInfo", {{"depositWarrant", 30}, {"depositHoldDate", 5}}}}));
  ASSERT_TRUE(insert_row(db.conn, "SellOrders",
                         {{"orderId", "r2"},
                          {"shopId", "S"},
                          {"kindOfOrder", 3},
                          {"statusOfOrder", 5},
                          {"returnLevel", 11},
                          {"extraInfo", {{"needReturnMoney", 9}, {"cashback", 2}}}}));
  EXPECT_EQ(read(info).size(), 2u);
  Json every = Json::object();
  EXPECT_TRUE(add_rent_deposit_totals(db.conn, conditions, every));
  EXPECT_EQ(info, every);
  EXPECT_EQ(info, (Json{{"depositHoldDate", 0}, {"depositWarrant", 30}, {"depositCashback", 7}}));
}

}  // namespace

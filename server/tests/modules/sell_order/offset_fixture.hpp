#pragma once
// A database of one shop and one customer for the counter-offset services:
// old debts with the orders they came from, the order that offsets them, and
// readers of the rows and counters an offset moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/sell_order/pos_offset.hpp"
#include "store/records.hpp"

namespace mirel::test {

inline constexpr const char* kShop = "S";
inline constexpr const char* kCustomer = "C";
inline constexpr const char* kOrderTime = "2025-02-03T07:00:00.000Z";

// The five debt counters of the shop row, in one list for "what moved".
inline const std::vector<std::string> kDebtCounters = {"debtFromBuyer",        "debtFromSeller",
                                                       "noDebtFromBuyer",      "noDebtFromSeller",
                                                       "totalNoDebtFromBuyer", "totalNoDebtFromSeller"};

struct OffsetDb : ::testing::Test {
  SyncedDb db{
      Json{{"shopId", kShop},
           {"debtFromBuyer", 10},
           {"debtFromSeller", 10},
           {"noDebtFromBuyer", 10},
           {"noDebtFromSeller", 10},
           {"totalNoDebtFromBuyer", 10},
           {"totalNoDebtFromSeller", 10},
           {"mapSourceMoney", {{"cash", 1000}}},
           {"incomeClassifies", Json::array({{{"id", std::string(kSalesIncomeClassifyId)}, {"label", "Bán hàng"}}})},
           {"feeClassifies", Json::array({{{"id", std::string(kReturnFeeClassifyId)}, {"label", "Trả hàng"}}})}}};
  DbConn& conn = db.conn;

  void SetUp() override {
    insert("Contacts",
           {{"contactId", kCustomer}, {"shopId", kShop}, {"fullName", "An"}, {"phone", "0901"}, {"active", true}});
  }

  Json insert(std::string_view table, const Json& row) {
    auto stored = insert_row(conn, table, row);
    EXPECT_TRUE(stored) << stored.error().text();
    return stored ? *stored : Json::object();
  }
  // An open debt of the customer: type 1 the shop owes, 2 the customer owes.
  std::string debt(int type, double remain, const std::string& time, const Json& fields = Json::object()) {
    Json row = {{"shopId", kShop}, {"contactId", kCustomer}, {"type", type},    {"amount", remain}, {"remain", remain},
                {"paid", 0},       {"time", time},           {"aliveStatus", 1}};
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    return insert("PayBooks", row)["payBookId"];
  }
  // An order of the shop; the fields override the defaults.
  std::string order(std::string_view table, const Json& fields) {
    Json row = {{"shopId", kShop}, {"contactId", kCustomer}, {"kindOfOrder", 1}, {"moneyPay", 0}};
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    return insert(table, row)["orderId"];
  }
  Json row(std::string_view table, const std::string& key) {
    auto found = select_row_by_pk(conn, table, key);
    EXPECT_TRUE(found && *found) << table << " " << key;
    return found && *found ? **found : Json::object();
  }
  std::vector<Json> rows(std::string_view table, std::vector<StoreFilter> where = {}) {
    auto found = select_rows(conn, table, StoreQuery{.filters = std::move(where)});
    EXPECT_TRUE(found);
    return found ? *found : std::vector<Json>{};
  }
  // The worked sale: the shop owes the customer 100 (debt A, from a return)
  // and 50 (debt B, from an import); a sale of 300 is paid 150 in cash and
  // 120 by offset.
  struct WorkedSale {
    std::string sale, debtA, debtB, sourceA, sourceB;
    Json shopBefore;
    Json order;  // the order object after the booking
  };
  WorkedSale book_worked_sale() {
    WorkedSale w;
    w.sourceA = order("SellOrders", {{"kindOfOrder", -1}, {"statusOfOrder", 7}, {"orderCode", "HT1"}});
    w.sourceB = order("ImportOrders", {{"orderCode", "NH1"}});
    w.debtA = debt(1, 100, "2025-02-01T00:00:00.000Z", {{"referFromId", w.sourceA}, {"referFromName", "Return_Order"}});
    w.debtB = debt(1, 50, "2025-02-02T00:00:00.000Z", {{"referFromId", w.sourceB}, {"referFromName", "Import_Order"}});
    w.sale = order("SellOrders", {{"orderCode", "HD1"},
                                  {"statusOfOrder", 5},
                                  {"netAmount", 300},
                                  {"moneyPay", 150},
                                  {"typeOfMoneyId", "cash"},
                                  {"time", kOrderTime},
                                  {"extraInfo", {{"note", "x"}}}});
    w.shopBefore = shop();
    auto plan = validate_pos_debt_offset(conn, kShop, kCustomer, kOrderTime, 300, 150, 120, false);
    EXPECT_TRUE(plan) << plan.error().text();
    if (!plan) return w;
    plan->shop = w.shopBefore;
    w.order = row("SellOrders", w.sale);
    w.order["Contact"] = {{"fullName", "An"}};
    auto booked = apply_pos_debt_offset(conn, w.order, contact(), 150, *plan, kOrderTime, "E1");
    EXPECT_TRUE(booked) << booked.error().text();
    return w;
  }
  void set_kept_excess(const std::string& sale, const Json& record) {
    auto n = update_rows(conn, "SellOrders", Json{{"extraInfo", {{"retainedChange", record}}}},
                         {StoreFilter::Eq("orderId", sale)});
    EXPECT_TRUE(n && *n == 1);
  }
  Json shop() { return row("Shops", kShop); }
  Json contact() { return row("Contacts", kCustomer); }
  // Each counter's change since `before`.
  std::vector<double> counter_moves(const Json& before) {
    const Json now = shop();
    std::vector<double> moves;
    for (const std::string& c : kDebtCounters) moves.push_back(now[c].get<double>() - before[c].get<double>());
    return moves;
  }
};

inline std::vector<std::string> member_names(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace mirel::test

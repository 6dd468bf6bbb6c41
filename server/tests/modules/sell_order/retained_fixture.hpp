#pragma once
// A shop, a customer with open debts and counter sales holding a kept-excess
// record, on a private copy of the synced database: the ground of the
// kept-excess validation, booking and reversal tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/money/order_books.hpp"
#include "modules/sell_order/retained_change.hpp"
#include "store/records.hpp"

namespace mirel::test {

inline constexpr const char* kRetainedSaleTime = "2024-05-01T10:00:00.000Z";

inline const Json kRetainedShopRow = {
    {"shopId", "S"},
    {"typesOfMoney", {{{"id", "cash"}, {"label", "Tiền mặt"}}, {{"id", "5"}, {"label", "Thẻ"}}}},
    {"incomeClassifies", {{{"id", std::string(kSalesIncomeClassifyId)}, {"label", "Bán hàng"}}}},
    {"mapSourceMoney", {{"cash", 1000}}},
    {"debtFromBuyer", 500},
    {"debtFromSeller", 40},
    {"noDebtFromBuyer", 5},
    {"totalNoDebtFromBuyer", 9},
    {"noDebtFromSeller", 1},
    {"totalNoDebtFromSeller", 2}};

// The members of the Shops row the kept-excess code moves.
inline const std::vector<std::string> kShopCounters = {"debtFromBuyer",  "noDebtFromBuyer",  "totalNoDebtFromBuyer",
                                                       "debtFromSeller", "noDebtFromSeller", "totalNoDebtFromSeller"};

struct RetainedShop : ::testing::Test {
  SyncedDb db{kRetainedShopRow};
  Json contact = insert("Contacts", {{"contactId", "C1"},
                                     {"shopId", "S"},
                                     {"fullName", "An"},
                                     {"phone", "0912"},
                                     {"debtFromBuyer", 0},
                                     {"debtFromSeller", 0}});

  Json insert(const char* table, const Json& row) {
    auto stored = insert_row(db.conn, table, row);
    EXPECT_TRUE(stored) << (stored ? "" : stored.error().text());
    return stored ? *stored : Json();
  }
  Json row(const char* table, const std::string& id) {
    auto found = select_row_by_pk(db.conn, table, id);
    return found && *found ? **found : Json();
  }
  std::vector<Json> rows(const char* table, std::vector<StoreFilter> filters = {}) {
    auto found = select_rows(db.conn, table, StoreQuery{.filters = std::move(filters), .order = {{"rowid", false}}});
    return found ? *found : std::vector<Json>{};
  }
  Json shop() { return row("Shops", "S"); }
  double shop_number(const char* key) { return shop().value(key, 0.0); }

  // An older sale of the customer that still owes `remain`, with its debt
  // entry (type 2). Gives the entry's id.
  std::string debt(double remain, const char* time, const Json& fields = Json::object()) {
    const Json sale = insert("SellOrders", {{"shopId", "S"},
                                            {"contactId", "C1"},
                                            {"kindOfOrder", 1},
                                            {"statusOfOrder", 5},
                                            {"netAmount", remain},
                                            {"time", time}});
    Json entry = {{"shopId", "S"},
                  {"contactId", "C1"},
                  {"type", 2},
                  {"amount", remain},
                  {"remain", remain},
                  {"paid", 0},
                  {"aliveStatus", 1},
                  {"time", time},
                  {"referFromId", sale["orderId"]},
                  {"referFromName", "Sell_Order"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) entry[it.key()] = it.value();
    const std::string id = insert("PayBooks", entry)["payBookId"];
    EXPECT_TRUE(write_contact_debt_totals(db.conn, "S", "C1"));
    return id;
  }

  // The create body of a counter sale of `net` with `received` handed over.
  static Json sale_body(double received, double net) {
    return {{"moneyFromCustomer", received},
            {"moneyPay", net},
            {"netAmount", net},
            {"contactId", "C1"},
            {"orderType", 1},
            {"kindOfOrder", 1},
            {"typeOfMoneyId", "cash"}};
  }

  // A new counter sale stored with the pending record of its create body,
  // as the create road stores it; the order object carries its Contact.
  Json new_sale(double received, double net) {
    auto pending = validate_excess_payment(sale_body(received, net), "req-1", shop());
    EXPECT_TRUE(pending && *pending);
    Json order = insert("SellOrders", {{"shopId", "S"},
                                       {"contactId", "C1"},
                                       {"orderCode", "HD12"},
                                       {"kindOfOrder", 1},
                                       {"orderType", 1},
                                       {"statusOfOrder", 5},
                                       {"netAmount", net},
                                       {"moneyPay", net},
                                       {"time", kRetainedSaleTime},
                                       {"employeeId", "E1"},
                                       {"typeOfMoneyId", "cash"},
                                       {"extraInfo", {{"retainedChange", pending && *pending ? **pending : Json()}}}});
    order["Contact"] = contact;
    return order;
  }
  // The order payment the calling road writes before the booking.
  Json pay(const Json& order, const Json& amount) {
    return insert("OrderPays", {{"shopId", "S"},
                                {"orderId", order["orderId"]},
                                {"amount", amount},
                                {"typeOfMoneyId", "cash"},
                                {"time", order["time"]}});
  }
  // Plans with the cashier's confirmed amount and books.
  Status book(Json& order, const Json& expected, std::optional<std::string_view> order_pay_id = std::nullopt) {
    auto plan = check_expected_debt_payment(db.conn, order, read_retained_change(order), expected);
    if (!plan) return std::unexpected(plan.error());
    return apply_retained_change(db.conn, order, contact, shop(), order_pay_id, *plan);
  }

  // What the booking and its reversal move, without the times of writing:
  // the live pay-book entries, receipts, order payments, shop counters and
  // money, and the customer's totals.
  Json books() {
    Json all = Json::object();
    for (const Json& entry : rows("PayBooks", {StoreFilter::Eq("aliveStatus", 1)}))
      all["PayBooks"].push_back({entry["payBookId"], entry["paid"], entry["remain"]});
    for (const Json& receipt : rows("CashBooks")) all["CashBooks"].push_back(receipt["cashBookId"]);
    for (const Json& pay : rows("OrderPays")) all["OrderPays"].push_back({pay["orderId"], pay["amount"]});
    const Json row = shop();
    for (const std::string& key : kShopCounters) all["Shops"][key] = row[key];
    all["Shops"]["mapSourceMoney"] = row["mapSourceMoney"];
    const Json customer = this->row("Contacts", "C1");
    all["Contact"] = {customer["debtFromBuyer"], customer["debtFromSeller"]};
    return all;
  }
};

inline std::string error_text(const Status& s) { return s ? "ok" : s.error().text(); }
template <class T>
std::string error_text(const Result<T>& r) {
  return r ? "ok" : r.error().text();
}

}  // namespace mirel::test

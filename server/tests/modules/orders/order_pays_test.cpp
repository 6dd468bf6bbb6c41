// Order payments and the order-side totals they feed, the lookups of the
// cancel checks, and the search text of an order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/sell_order/order_lookups.hpp"
#include "modules/orders/order_pays.hpp"
#include "modules/orders/order_search_text.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Writes payments, order totals, treatments and goods debts to a test database, then reads them
// back to check defaults, ordering and filters. Each test of the fixture gets its own database,
// and the orders o1 and i1 exist there only where a test inserts them. A document kind such as
// Return_Import picks the table whose order receives the money. The search text test at the end
// needs no database.
struct OrderPays : ::testing::Test {
  SyncedDb db{Json{{"shopId", "S"}}};

  // Inserts a payment for o1 and returns the row the insert hands back. A failure is recorded
  // without stopping the test, and the empty object returned then makes later comparisons fail
  // too. from_customer without a value means that no amount was given.
  Json pay(double amount, std::optional<double> from_customer, const Json& time = "2024-05-07T01:00:00.000Z") {
    auto row = insert_order_pay(db.conn, OrderPayDraft{.shopId = "S",
                                                       .orderId = "o1",
                                                       .typeOfMoneyId = "cash",
                                                       .amount = amount,
                                                       .time = time,
                                                       .payType = kPayBeforeCompletion,
                                                       .orderStatus = 1,
                                                       .referName = "Return_Order",
                                                       .moneyFromCustomer = from_customer,
                                                       .employeeId = "e"});
    EXPECT_TRUE(row) << (row ? "" : row.error().text());
    return row ? *row : Json::object();
  }
  // A failed read and a missing row both come back as a null value.
  Json row(const char* table, const char* id) {
    auto found = select_row_by_pk(db.conn, table, id);
    return found && *found ? **found : Json();
  }
};

TEST_F(OrderPays, PaymentRowsAndTheMoneyTheCustomerGave) {
  const Json first = pay(120000, std::nullopt);
  EXPECT_EQ(first["moneyFromCustomer"], 120000);
  EXPECT_EQ(first["referName"], "Return_Order");
  EXPECT_EQ(first["originAmount"], nullptr);
  EXPECT_EQ(first["payType"], 1);
  EXPECT_FALSE(first["createdAt"].is_null());
  // Zero from the customer is treated like no amount at all, so the payment's own amount is
  // stored.
  EXPECT_EQ(pay(120000, 0)["moneyFromCustomer"], 120000);
  EXPECT_EQ(pay(120000, 150000)["moneyFromCustomer"], 150000);
  // JSON has no infinity, so the amount is stored as null, and so is the customer's money that
  // falls back to it.
  const Json endless = pay(std::numeric_limits<double>::infinity(), std::nullopt);
  EXPECT_EQ(endless["amount"], nullptr);
  EXPECT_EQ(endless["moneyFromCustomer"], nullptr);
}

TEST_F(OrderPays, PaymentsByTimeThenInsertionWithoutTimeLast) {
  pay(1, std::nullopt, "2024-05-07T02:00:00.000Z");
  pay(2, std::nullopt, nullptr);
  pay(3, std::nullopt, "2024-05-07T01:00:00.000Z");
  pay(4, std::nullopt, "2024-05-07T02:00:00.000Z");
  auto rows = select_order_pays_by_time(db.conn, "o1");
  ASSERT_TRUE(rows);
  std::vector<double> amounts;
  for (const Json& r : *rows) amounts.push_back(r["amount"].get<double>());
  // Payment 3 is earliest; 1 and 4 share 02:00 and keep their insertion order; 2 has no time and
  // comes last.
  EXPECT_EQ(amounts, (std::vector<double>{3, 1, 4, 2}));
}

TEST_F(OrderPays, MoneyTotalsGoToTheTableOfTheDocumentKind) {
  ASSERT_TRUE(insert_row(db.conn, "SellOrders", Json{{"orderId", "o1"}, {"shopId", "S"}, {"moneyPay", nullptr}}));
  ASSERT_TRUE(insert_row(db.conn, "ImportOrders", Json{{"orderId", "i1"}, {"shopId", "S"}, {"moneyPay", 80000}}));
  // Amounts are added with their sign: 80000 - 50000 leaves 30000 on the import order.
  ASSERT_TRUE(add_order_money_pay(db.conn, "Return_Import", "i1", -50000));
  // The stored moneyPay is null and counts as 0, so the total becomes 7000.
  ASSERT_TRUE(add_order_money_pay(db.conn, "Rent_Order", "o1", 7000));
  // An order that does not exist is no error; the call succeeds.
  ASSERT_TRUE(add_order_money_pay(db.conn, "Sell_Order", "nobody", 1));
  EXPECT_EQ(row("ImportOrders", "i1")["moneyPay"], 30000);
  EXPECT_EQ(row("SellOrders", "o1")["moneyPay"], 7000);

  ASSERT_TRUE(
      update_rows(db.conn, "SellOrders", Json{{"typeOfMoneyIds", nullptr}}, {StoreFilter::Eq("orderId", "o1")}));
  ASSERT_TRUE(add_order_money_type(db.conn, "o1", "Sell_Order", "cash"));
  // An id already in the list is not added again, so repeating the call is harmless.
  ASSERT_TRUE(add_order_money_type(db.conn, "o1", "Sell_Order", "cash"));
  ASSERT_TRUE(add_order_money_type(db.conn, "o1", "Return_Order", 1));
  // Rent_Order does not extend the list, although add_order_money_pay above put its money on this
  // same SellOrders row.
  ASSERT_TRUE(add_order_money_type(db.conn, "o1", "Rent_Order", "bank"));
  ASSERT_TRUE(add_order_money_type(db.conn, "nobody", "Sell_Order", "bank"));
  EXPECT_EQ(row("SellOrders", "o1")["typeOfMoneyIds"].dump(), R"(["cash",1])");
  // The caller's record is the list to extend; the store is written all the same.
  const Json record = {{"typeOfMoneyIds", {"bank"}}};
  // The stored list has no "bank"; it comes from the record passed in, and "cash" is appended to
  // it before the write.
  ASSERT_TRUE(add_order_money_type(db.conn, "i1", "Import_Order", "cash", &record));
  EXPECT_EQ(row("ImportOrders", "i1")["typeOfMoneyIds"].dump(), R"(["bank","cash"])");
  // Setting replaces the whole list as given, duplicates and null included, unlike the adding
  // call.
  ASSERT_TRUE(set_order_money_types(db.conn, "i1", "Return_Import", {"b", "b", nullptr}));
  ASSERT_TRUE(set_order_money_types(db.conn, "i1", "Rent_Order", {"x"}));
  EXPECT_EQ(row("ImportOrders", "i1")["typeOfMoneyIds"].dump(), R"(["b","b",null])");
}

TEST_F(OrderPays, TreatmentAndGoodsDebtLookups) {
  // The two treatments differ only in localComboId, so the lookup has to tell them apart by it.
  for (const Json& t : {Json{{"localComboId", "L1"}}, Json{{"localComboId", nullptr}}}) {
    Json row = {{"shopId", "S"}, {"customerId", "c"}, {"orderId", "o1"}};
    row.update(t);
    ASSERT_TRUE(insert_row(db.conn, "CustomerTreatments", row));
  }
  auto by_combo = find_order_customer_treatment(db.conn, "S", "c", "o1", Json("L1"));
  // No combo id selects the row whose localComboId is null, not just any treatment of the order.
  auto without = find_order_customer_treatment(db.conn, "S", "c", "o1", std::nullopt);
  auto other = find_order_customer_treatment(db.conn, "S", "c", "o2", Json("L1"));
  ASSERT_TRUE(by_combo && *by_combo && without && *without && other);
  EXPECT_EQ((**by_combo)["localComboId"], "L1");
  EXPECT_EQ((**without)["localComboId"], nullptr);
  // No match is a successful call with an empty result.
  EXPECT_FALSE(*other);

  const Json base = {{"shopId", "S"},    {"contactId", "c"}, {"referFromId", "o1"}, {"referFromName", "Sell_Order"},
                     {"aliveStatus", 1}, {"type", 22}};
  // Each row changes one key of base. Changing the note keeps the row a match; the other three
  // each break one filter: type, aliveStatus or referFromName. The assertion inside leaves only
  // the lambda when it fails, not the test.
  auto seed = [&](const char* key, const Json& value) {
    Json row = base;
    row[key] = value;
    ASSERT_TRUE(insert_row(db.conn, "DebtGoods", row));
  };
  seed("note", "counted");
  seed("type", 1);
  seed("aliveStatus", 0);
  seed("referFromName", "Rent_Order");
  auto rows = select_order_debt_goods(db.conn, "S", "c", "o1", 22);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0]["note"], "counted");
}

TEST(OrderSearchText, PartsInOrderAndOptionalContactFields) {
  const Json contact = {
      {"phone", "0901"}, {"contactCode", "KH1"}, {"extraPhones", {"0902", 903, nullptr}}, {"fullName", "Nguyễn Văn A"}};
  const std::vector<std::optional<std::string>> extras{"Giao gấp", std::nullopt};
  // The parts are lowercased, stripped of accents and joined by single spaces. The number 903 is
  // taken as text, while the null phone and the empty extra leave no gap.
  EXPECT_EQ(build_order_search_text("HD01", "X9", contact, {.contactCode = true, .extraPhones = true}, extras),
            "hd01 x9 0901 kh1 0902 903 nguyen van a giao gap");
  EXPECT_EQ(build_order_search_text("HD01", std::nullopt, contact, {}), "hd01 0901 nguyen van a");
  const Json no_phone = {{"fullName", "Bình"}, {"extraPhones", "0902"}};
  // An extraPhones that is no list is ignored, and the empty code and missing phone leave no
  // leading space.
  EXPECT_EQ(build_order_search_text("", std::nullopt, no_phone, {.extraPhones = true}, extras), "binh giao gap");
}

}  // namespace

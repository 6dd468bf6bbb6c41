// The sell-order listener on pay-book events: a payment recorded on the
// documents whose debts it settled, and debt clearing with its cancel moving
// the paid amounts of orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sell_listener_fixture.hpp"
#include "text/values.hpp"

using namespace mirel;
using mirel::test::refer;
using mirel::test::SellListenerTest;

namespace {

// Pay-book events are emitted against seeded orders and the stored rows are read back. A payment
// takes the ids in payForIds in turn, finds the document in mapPayBooks and the share in
// mapAmount, then adds an OrderPays row and raises moneyPay; a rent order gets a cash-back in its
// extraInfo instead. Clearing adds seller and buyer amounts to moneyPay and moneyFromDebt, and its
// cancel subtracts them. Expected sums start from the seeded amounts, and events that settle
// nothing are checked by equal snapshots.
constexpr const char* kPayTime = "2025-06-15T10:00:00+07:00";
// The same instant as kPayTime. OrderPays rows hold this UTC form, while a rent order's
// arrayCashback keeps the time text as the event gave it.
constexpr const char* kPayTimeUtc = "2025-06-15T03:00:00.000Z";


class SellListenerPayBook : public SellListenerTest {
 protected:
  void SetUp() override {
    SellListenerTest::SetUp();
    seed("SellOrders", {{"orderId", "sale"},
                        {"shopId", "S"},
                        {"kindOfOrder", 1},
                        {"moneyPay", 100},
                        {"typeOfMoneyIds", {"cash"}},
                        {"extraInfo", {{"note", "x"}}}});
    seed("SellOrders", {{"orderId", "ret"}, {"shopId", "S"}, {"kindOfOrder", -1}});
    seed("SellOrders", {{"orderId", "rent"},
                        {"shopId", "S"},
                        {"kindOfOrder", 3},
                        {"moneyFromCustomer", 1000},
                        {"extraInfo", {{"moneyComplete", 300}, {"needReturnMoney", 500}}}});
    seed("ImportOrders", {{"orderId", "imp"}, {"shopId", "S"}, {"kindOfOrder", 1}, {"moneyPay", 0}});
    seed("ImportOrders", {{"orderId", "rimp"}, {"shopId", "S"}, {"kindOfOrder", -1}});
  }
  // p1 and p2 name the same sale, and p3 and p8 the same return, so one event can settle a
  // document twice. p7 has a kind the listener does not act on.
  Json pay_payload(const Json& ids, const Json& amounts) {
    return {{"shop", {{"shopId", "S"}}},
            {"time", kPayTime},
            {"typeOfMoneyId", "bank"},
            {"employeeId", "E1"},
            {"payForIds", ids},
            {"mapPayBooks",
             {{"p1", refer("Sell_Order", "sale")},
              {"p2", refer("Sell_Order", "sale")},
              {"p3", refer("Return_Order", "ret")},
              {"p4", refer("Import_Order", "imp")},
              {"p5", refer("Return_Import", "rimp")},
              {"p6", refer("Rent_Order", "rent")},
              {"p7", refer("Other", "sale")},
              {"p8", refer("Return_Order", "ret")}}},
            {"mapAmount", amounts}};
  }
};

TEST_F(SellListenerPayBook, PaymentIsRecordedOnEveryKindOfDocument) {
  // Nine ids give six OrderPays rows: "missing" has no book, p7 is of an unhandled kind, and p6
  // gets a cash-back instead. p8 has no amount and is still recorded, with 0. The text " 50 "
  // counts as 50.
  emit("Pay_PayBookV2", pay_payload({"p1", "p2", "p3", "p4", "p5", "p6", "missing", "p7", "p8"},
                                    {{"p1", 100}, {"p2", " 50 "}, {"p3", 30}, {"p4", 200}, {"p5", 40}, {"p6", 200}}));
  const struct {
    const char* order;
    int amount;
    int status;
    const char* refer;
  } expected[] = {{"sale", 100, 5, "Sell_Order"},  {"sale", 50, 5, "Sell_Order"},    {"ret", 30, 5, "Return_Order"},
                  {"imp", 200, 1, "Import_Order"}, {"rimp", 40, 1, "Return_Import"}, {"ret", 0, 5, "Return_Order"}};
  const std::vector<Json> pays = rows("OrderPays", {});
  ASSERT_EQ(pays.size(), std::size(expected));
  // Rows are compared by position, so they must come in the order of payForIds.
  for (std::size_t i = 0; i < pays.size(); ++i) {
    SCOPED_TRACE(i);
    const Json& p = pays[i];
    EXPECT_EQ(p["orderId"], expected[i].order);
    EXPECT_EQ(p["amount"], expected[i].amount);
    EXPECT_EQ(p["moneyFromCustomer"], expected[i].amount);
    EXPECT_EQ(p["orderStatus"], expected[i].status);
    EXPECT_EQ(p["referName"], expected[i].refer);
    EXPECT_EQ(p["payType"], 3);
    EXPECT_EQ(p["time"], kPayTimeUtc);
    EXPECT_EQ(p["typeOfMoneyId"], "bank");
    EXPECT_EQ(p["employeeId"], "E1");
    EXPECT_EQ(p["shopId"], "S");
    EXPECT_TRUE(p["originAmount"].is_null());
  }
  // 100 seeded + 100 from p1 + 50 from p2 = 250. The second bank payment does not list bank again.
  EXPECT_EQ(row("SellOrders", "sale")["moneyPay"], 250);
  EXPECT_EQ(row("SellOrders", "sale")["typeOfMoneyIds"], Json({"cash", "bank"}));
  EXPECT_EQ(row("SellOrders", "ret")["moneyPay"], 30);
  EXPECT_EQ(row("SellOrders", "ret")["typeOfMoneyIds"], Json({"bank"}));
  EXPECT_EQ(row("ImportOrders", "imp")["moneyPay"], 200);
  EXPECT_EQ(row("ImportOrders", "rimp")["moneyPay"], 40);
  EXPECT_EQ(row("ImportOrders", "rimp")["typeOfMoneyIds"], Json({"bank"}));
  const Json rent = row("SellOrders", "rent");
  EXPECT_EQ(rent["extraInfo"].dump(),
            Json({{"moneyComplete", 300},
                  {"needReturnMoney", 500},
                  {"cashback", 200},
                  {"arrayCashback", {{{"moneyPay", 200}, {"typeOfMoneyId", "bank"}, {"time", kPayTime}}}}})
                .dump());
  // 300 complete plus 200 paid back reaches the 500 to return, so the level is 0.
  // moneyFromCustomer falls by the cash-back, 1000 - 200 = 800.
  EXPECT_EQ(rent["returnLevel"], 0);
  EXPECT_EQ(rent["moneyFromCustomer"], 800);
  EXPECT_TRUE(rent["typeOfMoneyIds"].empty()) << rent["typeOfMoneyIds"];
}

// Level 0 needs moneyComplete plus cashback to reach needReturnMoney: 300 + 150 = 450 is short of
// 500 and gives 11, while 100 + 150 = 250 meets 250 and gives 0. With no needReturnMoney the level
// is 11. A cashback that is no number counts as 0 but its records are kept; records that are no
// list give way to a list of the new entry alone.
TEST_F(SellListenerPayBook, RentCashBackLevelAndEarlierRecords) {
  const struct {
    const char* name;
    Json extra;
    double amount;
    Json cashback;
    std::size_t entries;
    int level;
  } cases[] = {
      {"short of the return", {{"moneyComplete", 300}, {"needReturnMoney", 500}}, 150, 150, 1, 11},
      {"adds to a cash-back",
       {{"cashback", 100}, {"arrayCashback", {{{"moneyPay", 100}}}}, {"needReturnMoney", 250}},
       150,
       250,
       2,
       0},
      {"text cash-back keeps its records",
       {{"cashback", "abc"}, {"arrayCashback", {{{"moneyPay", 1}}}}},
       20,
       20,
       2,
       11},
      {"records that are no list restart", {{"cashback", 5}, {"arrayCashback", "x"}}, 0.5, 5.5, 1, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one order, so it is reset first; otherwise the cash-back of the previous
    // case would add to this one.
    ASSERT_TRUE(update_rows(conn, "SellOrders", {{"extraInfo", c.extra}, {"moneyFromCustomer", 100}},
                            {StoreFilter::Eq("orderId", "rent")}));
    emit("Pay_PayBookV2", pay_payload({"p6"}, {{"p6", c.amount}}));
    const Json rent = row("SellOrders", "rent");
    EXPECT_EQ(rent["extraInfo"]["cashback"], c.cashback);
    EXPECT_EQ(rent["extraInfo"]["arrayCashback"].size(), c.entries);
    EXPECT_EQ(rent["extraInfo"]["arrayCashback"].back()["moneyPay"], make_json_number(c.amount));
    EXPECT_EQ(rent["returnLevel"], c.level);
    // The amount is taken off without a floor: 100 - 150 leaves -50 in the first two cases.
    EXPECT_EQ(rent["moneyFromCustomer"], make_json_number(100 - c.amount));
  }
  EXPECT_TRUE(rows("OrderPays", {}).empty());
}

TEST_F(SellListenerPayBook, PaymentsSettlingNothingWriteNothing) {
  const Json before = snapshot();
  Json no_ids = pay_payload({}, {{"p1", 100}});
  no_ids.erase("payForIds");
  Json no_books = pay_payload({"p1"}, {{"p1", 100}});
  no_books["mapPayBooks"] = Json::array();
  // In turn: no payForIds, payForIds as bare text instead of a list, mapPayBooks as an array
  // instead of an object, and a book of an unhandled kind.
  for (const Json& payload : {no_ids, pay_payload("p1", {{"p1", 100}}), no_books, pay_payload({"p7"}, {{"p7", 9}})}) {
    emit("Pay_PayBookV2", payload);
    EXPECT_EQ(snapshot(), before) << payload.dump();
  }
}

TEST_F(SellListenerPayBook, ClearingAndItsCancelMoveThePaidAmounts) {
  const Json books = {{"P1", refer("Sell_Order", "sale")},
                      {"P2", refer("Import_Order", "imp")},
                      {"P3", refer("Return_Order", "ret")},
                      {"P4", refer("Rent_Order", "rent")}};
  const Json sellers = {{"P1", 100}, {"P3", 7}, {"P4", 50}};
  const Json buyers = {{"P2", "250.5"}, {"P3", "0"}};
  // Clearing skips rent orders even when they have an amount, here 50 for P4, so the whole row
  // must stay equal to this copy.
  const Json rent_before = row("SellOrders", "rent");
  emit("Clearing_Debt",
       {{"shop", {{"shopId", "S"}}}, {"mapSellerAmount", sellers}, {"mapBuyerAmount", buyers}, {"mapPayBooks", books}});
  EXPECT_EQ(row("SellOrders", "sale")["moneyPay"], 200);
  EXPECT_EQ(row("SellOrders", "sale")["extraInfo"].dump(), R"({"note":"x","moneyFromDebt":100})");
  EXPECT_EQ(row("ImportOrders", "imp")["moneyPay"], 250.5);
  EXPECT_EQ(row("ImportOrders", "imp")["extraInfo"].dump(), R"({"moneyFromDebt":250.5})");
  // In both maps, the id is handled twice; a buyer share of 0 takes the seller's.
  EXPECT_EQ(row("SellOrders", "ret")["moneyPay"], 14);
  EXPECT_EQ(row("SellOrders", "rent"), rent_before);

  // The cancel reads shopId at the top level, whereas clearing reads it from the shop record. The
  // same maps undo the sums: 200 - 100 = 100, 250.5 - 250.5 = 0 and 14 - 7 - 7 = 0. moneyFromDebt
  // stays in extraInfo as 0 and is not removed.
  emit("Cancel_Clearing_Debt",
       {{"shopId", "S"}, {"mapSellerAmount", sellers}, {"mapBuyerAmount", buyers}, {"mapPayBooks", books}});
  EXPECT_EQ(row("SellOrders", "sale")["moneyPay"], 100);
  EXPECT_EQ(row("SellOrders", "sale")["extraInfo"].dump(), R"({"note":"x","moneyFromDebt":0})");
  EXPECT_EQ(row("ImportOrders", "imp")["moneyPay"], 0);
  EXPECT_EQ(row("SellOrders", "ret")["moneyPay"], 0);
}

TEST_F(SellListenerPayBook, ClearingWithoutItsShopWritesNothing) {
  const Json maps = {{"mapSellerAmount", {{"P1", 100}}}, {"mapPayBooks", {{"P1", refer("Sell_Order", "sale")}}}};
  Json no_shop = maps;
  Json cancel_with_shop_record = maps;
  // A cancel does not look in the shop record, so this one counts as having no shop.
  cancel_with_shop_record["shop"] = {{"shopId", "S"}};
  Json other_shop = maps;
  other_shop["shop"] = {{"shopId", "T"}};
  const Json before = snapshot();
  emit("Clearing_Debt", no_shop);
  emit("Clearing_Debt", other_shop);
  emit("Cancel_Clearing_Debt", cancel_with_shop_record);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(SellListenerPayBook, AClearedAmountThatIsNoNumberStillRewritesTheDocument) {
  const std::string stamp = row("SellOrders", "ret")["updatedAt"];
  // Without the tick a rewrite could carry the same updatedAt and look like no write at all.
  tick();
  emit("Clearing_Debt", {{"shop", {{"shopId", "S"}}},
                         {"mapSellerAmount", {{"P3", Json::array({5})}}},
                         {"mapPayBooks", {{"P3", refer("Return_Order", "ret")}}}});
  const Json ret = row("SellOrders", "ret");
  // The list [5] counts as 0, so moneyPay is 0, yet moneyFromDebt is still written and updatedAt
  // moves on.
  EXPECT_EQ(ret["moneyPay"], 0);
  EXPECT_EQ(ret["extraInfo"], Json({{"moneyFromDebt", 0}}));
  EXPECT_NE(ret["updatedAt"], stamp);
}

}  // namespace

// Booking a counter offset: the order's debt, the used debts and their
// source orders, the two clearing entries, the cash, the order's record, the
// shop's counters and the contact's totals, for a sale and for a return.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/sell_order/pos_offset.hpp"
#include "offset_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Books counter offsets on a real database and compares every row and counter they touch. A plan
// is first made by validate_pos_debt_offset, then completed by the caller with the shop row and
// payment details, and finally applied to the order object and the database together. Old debts,
// the order's own debt and two clearing entries are linked through ids kept in the order's
// extraInfo. Counter changes are measured against a shop row read before the booking.
Json pay_book_of(OffsetDb& t, const std::string& id) { return t.row("PayBooks", id); }

TEST_F(OffsetDb, SaleBooksTheWorkedExample) {
  const WorkedSale w = book_worked_sale();
  const Json stored = row("SellOrders", w.sale);
  const Json& record = stored["extraInfo"]["posDebtOffset"];
  // A sale's record has no direction member; the return test below expects one.
  EXPECT_EQ(member_names(record), (std::vector<std::string>{"version", "time", "employeeId", "amount", "rootId",
                                                            "sellerId", "buyerId", "mapAmount", "canceledAt"}));
  EXPECT_EQ(record["time"], "2025-02-03T07:00:00.000Z");
  EXPECT_EQ(record["amount"], 120);
  // Compared as text, because JSON equality treats 100 and 100.0 as the same. The older debt A is
  // used up first with 100, and B gives the other 20 of the 120.
  EXPECT_EQ(record["mapAmount"].dump(), Json({{w.debtA, 100}, {w.debtB, 20}}).dump());
  EXPECT_EQ(stored["extraInfo"]["note"], "x");
  EXPECT_EQ(stored["extraInfo"]["moneyFromDebt"], 120);
  // Cash and offset both count as paid: 150 + 120 = 270 of 300.
  EXPECT_EQ(stored["moneyPay"], 270);

  const Json root = pay_book_of(*this, record["rootId"]);
  EXPECT_EQ(root["type"], 2);
  // The order's own debt is what cash left open, 300 - 150 = 150. The offset pays 120 of it and 30
  // remains.
  EXPECT_EQ(root["amount"], 150);
  EXPECT_EQ(root["paid"], 120);
  EXPECT_EQ(root["remain"], 30);
  EXPECT_EQ(root["referFromId"], w.sale);
  EXPECT_EQ(root["referFromName"], "Sell_Order");
  EXPECT_EQ(root["note"], "Ghi nợ đơn HD1");
  EXPECT_EQ(root["time"], "2025-02-03T07:00:00.000Z");
  EXPECT_EQ(root["contactName"], "An");
  EXPECT_EQ(root["textSearch"], "an 0901 hd1");
  const Json seller = pay_book_of(*this, record["sellerId"]);
  const Json buyer = pay_book_of(*this, record["buyerId"]);
  for (const Json& clearing : {seller, buyer}) {
    // One millisecond after the order's debt, so the clearing entries sort behind the debt they
    // settle.
    EXPECT_EQ(clearing["time"], "2025-02-03T07:00:00.001Z");
    EXPECT_EQ(clearing["amount"], 120);
    EXPECT_EQ(clearing["paid"], 0);
    EXPECT_EQ(clearing["remain"], nullptr);
    EXPECT_EQ(clearing["referFromId"], nullptr);
  }
  EXPECT_EQ(seller["type"], 33);
  // The seller entry pays the shop's old debts to the customer, and the buyer entry pays the new
  // debt of this sale. Both carry the same 120.
  EXPECT_EQ(seller["payForIds"], Json::array({w.debtA, w.debtB}));
  EXPECT_EQ(seller["mapAmount"], record["mapAmount"]);
  EXPECT_EQ(seller["note"], "Cấn trừ khoản shop nợ khách cho đơn HD1");
  EXPECT_EQ(buyer["type"], 44);
  EXPECT_EQ(buyer["payForIds"], Json::array({record["rootId"]}));
  EXPECT_EQ(buyer["mapAmount"], Json({{record["rootId"].get<std::string>(), 120}}));
  EXPECT_EQ(buyer["note"], "Thanh toán đơn HD1 bằng cấn trừ nợ");

  EXPECT_EQ(pay_book_of(*this, w.debtA)["paid"], 100);
  EXPECT_EQ(pay_book_of(*this, w.debtA)["remain"], 0);
  EXPECT_EQ(pay_book_of(*this, w.debtB)["paid"], 20);
  EXPECT_EQ(pay_book_of(*this, w.debtB)["remain"], 30);
  const Json source_a = row("SellOrders", w.sourceA);
  const Json source_b = row("ImportOrders", w.sourceB);
  // The orders behind the old debts are paid too, each by its own share: the return gets 100 and
  // the import 20, both starting from 0.
  EXPECT_EQ(source_a["moneyPay"], 100);
  EXPECT_EQ(source_a["extraInfo"]["moneyFromDebt"], 100);
  EXPECT_EQ(source_b["moneyPay"], 20);
  EXPECT_EQ(source_b["extraInfo"]["moneyFromDebt"], 20);

  const auto cash = rows("CashBooks");
  ASSERT_EQ(cash.size(), 1u);
  EXPECT_EQ(cash[0]["type"], 1);
  // Only the 150 in cash reaches the cash book and the money source, which goes from 1000 to 1150;
  // the offset moves no money.
  EXPECT_EQ(cash[0]["amount"], 150);
  EXPECT_EQ(cash[0]["referFromName"], "Sell_Order");
  EXPECT_EQ(cash[0]["note"], "Thanh toán đơn hàng HD1 của An");
  EXPECT_EQ(shop()["mapSourceMoney"]["cash"], 1150);
  // The customer owes 30 more and the shop 120 less. One customer debt opens, debt A closes while
  // B stays open, and the customer's total number of debts grows by one.
  EXPECT_EQ(counter_moves(w.shopBefore), (std::vector<double>{30, -120, 1, -1, 1, 0}));

  EXPECT_EQ(w.order["moneyPay"], 270);
  EXPECT_EQ(w.order["extraInfo"], stored["extraInfo"]);
  EXPECT_EQ(w.order["Contact"]["fullName"], "An");
  EXPECT_EQ(w.order["Contact"]["debtFromBuyer"], 30);
  // What the shop still owes after the offset: nothing on debt A and 50 - 20 = 30 on B.
  EXPECT_EQ(w.order["Contact"]["debtFromSeller"], 30);
  EXPECT_EQ(contact()["debtFromBuyer"], 30);
}

TEST_F(OffsetDb, ReturnBooksOnTheSwappedSides) {
  const std::string sold = order("SellOrders", {{"orderCode", "HD0"}});
  const std::string old =
      debt(2, 80, "2025-02-01T00:00:00.000Z", {{"referFromId", sold}, {"referFromName", "Sell_Order"}});
  const std::string ret = order("SellOrders", {{"kindOfOrder", -1},
                                               {"statusOfOrder", 7},
                                               {"orderCode", "HT1"},
                                               {"netAmount", 100},
                                               {"moneyPay", 30},
                                               {"time", kOrderTime}});
  const Json before = shop();
  // A return of 100 with 30 refunded in cash and 50 offset leaves 100 - 30 - 50 = 20 owed to the
  // customer. The last argument selects the return direction, which looks for debts of type 2
  // instead of type 1.
  auto plan = validate_pos_debt_offset(conn, kShop, kCustomer, kOrderTime, 100, 30, 50, true);
  ASSERT_TRUE(plan) << plan.error().text();
  // The plan must have the shop row and the money source before it is applied.
  plan->shop = before;
  plan->typeOfMoneyId = "bank";
  Json order_object = row("SellOrders", ret);
  ASSERT_TRUE(apply_pos_debt_offset(conn, order_object, contact(), 30, *plan, kOrderTime, "E1"));

  const Json record = row("SellOrders", ret)["extraInfo"]["posDebtOffset"];
  EXPECT_EQ(record["direction"], "return");
  EXPECT_TRUE(is_return_offset(record));
  const Json root = pay_book_of(*this, record["rootId"]);
  EXPECT_EQ(root["type"], 1);
  // Here the order's own debt is the shop's, 100 - 30 = 70, and 50 of it is cleared at once.
  EXPECT_EQ(root["amount"], 70);
  EXPECT_EQ(root["remain"], 20);
  EXPECT_EQ(root["referFromName"], "Return_Order");
  EXPECT_EQ(root["note"], "Ghi nợ trả hàng HT1");
  const Json seller = pay_book_of(*this, record["sellerId"]);
  const Json buyer = pay_book_of(*this, record["buyerId"]);
  // The entries change roles: the seller entry now pays the return's own debt, and the buyer entry
  // the customer's old one.
  EXPECT_EQ(seller["payForIds"], Json::array({record["rootId"]}));
  EXPECT_EQ(seller["note"], "Hoàn tiền phiếu trả hàng HT1 bằng cấn trừ nợ");
  EXPECT_EQ(buyer["payForIds"], Json::array({old}));
  EXPECT_EQ(buyer["mapAmount"], Json({{old, 50}}));
  EXPECT_EQ(buyer["note"], "Giảm nợ khách bằng tiền trả hàng HT1");
  EXPECT_EQ(pay_book_of(*this, old)["remain"], 30);
  EXPECT_EQ(row("SellOrders", sold)["extraInfo"]["moneyFromDebt"], 50);

  const auto cash = rows("CashBooks");
  ASSERT_EQ(cash.size(), 1u);
  EXPECT_EQ(cash[0]["type"], 2);
  EXPECT_EQ(cash[0]["amount"], 30);
  EXPECT_EQ(cash[0]["typeOfMoneyId"], "bank");
  EXPECT_EQ(cash[0]["classifyId"], kReturnFeeClassifyId);
  EXPECT_EQ(cash[0]["referFromName"], "Return_Order");
  // This order object was given no Contact member, unlike the worked sale's, and the text shows
  // undefined in place of the name.
  EXPECT_EQ(cash[0]["note"], "Thanh toán một phần đơn trả hàng HT1 của undefined");
  EXPECT_EQ(cash[0]["textSearch"], "tra hang 30 thanh toan mot phan don tra hang ht1 cua undefined");
  // The shop had no bank source before, so the refund of 30 takes it from nothing to -30.
  EXPECT_EQ(shop()["mapSourceMoney"]["bank"], -30);
  // debtFromBuyer, debtFromSeller, noDebtFromBuyer, noDebtFromSeller, the two totals.
  EXPECT_EQ(counter_moves(before), (std::vector<double>{-50, 20, 0, 1, 0, 1}));
  EXPECT_EQ(order_object["moneyPay"], 80);
}

// Cash is booked only for what this step paid, and a fully offset order
// leaves its own debt closed.
TEST_F(OffsetDb, StepCashAndClosedOwnDebt) {
  debt(1, 500, "2025-02-01T00:00:00.000Z");
  const std::string sale = order(
      "SellOrders",
      {{"orderCode", "HD2"}, {"netAmount", 200}, {"moneyPay", 80}, {"typeOfMoneyId", "cash"}, {"time", kOrderTime}});
  const Json before = shop();
  auto plan = validate_pos_debt_offset(conn, kShop, kCustomer, kOrderTime, 200, 80, 120, false);
  ASSERT_TRUE(plan) << plan.error().text();
  EXPECT_EQ(plan->remainingDue, 0);
  plan->shop = before;
  // The whole 80 was paid in an earlier step, so this step's cash is 80 - 80 = 0 and no cash entry
  // is written, although the order names a money source.
  plan->previousPaid = 80;
  Json order_object = row("SellOrders", sale);
  ASSERT_TRUE(apply_pos_debt_offset(conn, order_object, contact(), 80, *plan, kOrderTime, "E1"));
  EXPECT_TRUE(rows("CashBooks").empty());
  EXPECT_EQ(shop()["mapSourceMoney"], before["mapSourceMoney"]);
  // The old debt goes from 500 to 380 and stays open. The order's own debt closes at once, so it
  // adds to the total number of debts but not to the open ones.
  EXPECT_EQ(counter_moves(before), (std::vector<double>{0, -120, 0, 0, 1, 0}));
  EXPECT_EQ(pay_book_of(*this, row("SellOrders", sale)["extraInfo"]["posDebtOffset"]["rootId"])["remain"], 0);
}

TEST(OffsetMapAmount, KeepsAllocationOrderAndNumberForms) {
  // With b ahead of a, a map sorted by key would produce different text. The whole number must
  // also print without a decimal part.
  const Json map = build_offset_map_amount({{"b", 20}, {"a", 0.5}});
  EXPECT_EQ(map.dump(), R"({"b":20,"a":0.5})");
  EXPECT_TRUE(build_offset_map_amount({}).empty());
}

}  // namespace

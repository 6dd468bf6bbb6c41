// POST /sellOrder/updateStatus: the body rules, the moves an order may make
// (and the ones refused before anything is written or raised), the time and
// amount checks, the cancel guards, and what each move leaves in the order,
// its lines, payments, the recall's return order and the shop's counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/sell_order/order_status_service.hpp"
#include "modules/sell_order/status_update.hpp"
#include "status_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Seeds orders directly in a chosen status, moves them through the updateStatus route and reads
// back the order, lines, payments and shop. The transition rule is first checked on its own
// against a table, and the route test then uses that rule to decide what to expect. Seeded orders
// carry a fixed status time and moves are sent at a later one, so a test that moves an order a
// second time must send a time of its own. The payload test skips the route and calls the status
// service on its own database connection.
constexpr const char* kLast = kStatusLast;
constexpr const char* kLater = kStatusLater;
const Json& kOffset = kBookedOffset;
const TJson& kReturnItem = kReturnItemRefusal;
const TJson& kPaid = kPaidDebtRefusal;
const TJson kSame = refusal("Sai trạng thái đơn hàng");
const TJson kNotValid = refusal("Trạng thái đơn hàng không hợp lệ");
const TJson kTime = refusal("Thời gian chuyển trạng thái đơn cần muộn hơn thời gian của trạng thái hiện tại");

// A completion must name both amounts, so target 5 gets zeros for them and the tests that are not
// about money can leave them out. The extra fields are merged last and win over every default,
// which lets a case send its own time, a null or a wrong value.
struct MoveShop : StatusShop {
  TJson move(const std::string& id, int target, TJson extra = TJson::object()) {
    TJson body = {{"orderId", id}, {"statusOfOrder", target}, {"time", kLater}};
    if (target == 5) body.update({{"moneyPay", 0}, {"moneyFromCustomer", 0}});
    body.update(extra);
    return post("/sellOrder/updateStatus", body);
  }
};

TEST(SellOrderStatus, TransitionRule) {
  // Rows: current 0..7; columns: target 1..6. S same, N not valid, o allowed.
  const char* table[] = {"NNNNNN", "SooNNN", "NSNoNo", "NNSNNN", "NNNSoo", "NNNNSo", "NNNNNS", "NNNNNN"};
  // The column is target - 1, so in the row of status 2, "NSNoNo", target 2 is the same status and
  // targets 4 and 6 are allowed. Status 0 and 7 allow nothing, not even staying as they are: 7 is
  // the status of a return order.
  for (int current = 0; current <= 7; ++current) {
    for (int target = 1; target <= 6; ++target) {
      auto st = check_status_transition(current, target);
      const char want = table[current][target - 1];
      // An error with any code other than SAME_STATUS_ORDER reads as N, so the table tells apart
      // just the two kinds of refusal.
      EXPECT_EQ(st ? 'o' : st.error().code() == "SAME_STATUS_ORDER" ? 'S' : 'N', want) << current << "->" << target;
    }
  }
}

// Every pair of statuses through the route: the six moves are made, every
// other pair (back to 1 included) is refused and leaves the order, its lines
// and the shop's counters as they were.
TEST(SellOrderStatus, MovesTable) {
  MoveShop shop;
  const std::string product = shop.product({});
  for (int current = 1; current <= 6; ++current) {
    for (int target = 1; target <= 6; ++target) {
      // Each pair gets a fresh order, because an allowed move would change the starting status for
      // the next target.
      const std::string id = shop.order(current);
      // The line starts in the order's own status, so a line that moves without its order, or
      // stays behind it, is seen.
      shop.seed_line(id, {{"orderStatus", current}, {"productId", product}});
      const Json before = shop.order_row(id);
      const Json shop_before = shop.shop();
      const TJson answer = shop.move(id, target);
      // The expected result comes from the same rule the table above pins down, so this loop
      // checks that the route obeys the rule, not the rule itself.
      auto allowed = check_status_transition(current, target);
      if (allowed) {
        EXPECT_TRUE(ok(answer)) << current << "->" << target << answer.dump();
        EXPECT_EQ(shop.order_row(id)["statusOfOrder"], target);
        EXPECT_EQ(shop.lines_of(id)[0]["orderStatus"], target);
        EXPECT_NE(shop.shop(), shop_before) << "the listeners count the move";
        continue;
      }
      EXPECT_EQ(answer, current == target ? kSame : kNotValid) << current << "->" << target;
      EXPECT_EQ(shop.order_row(id), before);
      EXPECT_EQ(shop.lines_of(id)[0]["orderStatus"], current);
      // The whole shop row is compared, so a refused move may not touch any counter or other field
      // in it.
      EXPECT_EQ(shop.shop(), shop_before) << current << "->" << target;
    }
  }
}

TEST(SellOrderStatus, BodyRules) {
  MoveShop shop;
  // From status 4 both 5 and 6 are allowed moves, so the refusals below come from the body and not
  // from the status.
  const std::string id = shop.order(4, {{"netAmount", 100}});
  // The bodies lack a required key, hold a status outside 1 to 6 or not whole, or give a field the
  // wrong type or a negative amount. A completion without moneyFromCustomer is refused, while a
  // cancel may leave the amounts out. Numbers sent as text are judged by their value: "-2" is
  // refused here, and "1" gets past this check further down.
  const TJson refused[] = {
      {{"statusOfOrder", 2}},
      {{"orderId", id}},
      {{"orderId", id}, {"statusOfOrder", 0}},
      {{"orderId", id}, {"statusOfOrder", 7}},
      {{"orderId", id}, {"statusOfOrder", 2.5}},
      {{"orderId", id}, {"statusOfOrder", "x"}},
      {{"orderId", 5}, {"statusOfOrder", 5}, {"moneyPay", 0}, {"moneyFromCustomer", 0}},
      {{"orderId", id}, {"statusOfOrder", 5}, {"moneyPay", 0}},
      {{"orderId", id}, {"statusOfOrder", 6}, {"moneyPay", -1}},
      {{"orderId", id}, {"statusOfOrder", 6}, {"keepExcessAsDebt", "yes"}},
      {{"orderId", id}, {"statusOfOrder", 6}, {"recalls", TJson::object()}},
      {{"orderId", id}, {"statusOfOrder", 6}, {"debtOffsetAmount", "-2"}},
  };
  const Json before = shop.order_row(id);
  for (const TJson& body : refused) EXPECT_EQ(shop.post("/sellOrder/updateStatus", body), kValidate) << body.dump();
  // A time in the future has its own message, so it is told apart from a body of the wrong shape.
  EXPECT_EQ(shop.post("/sellOrder/updateStatus", {{"orderId", id}, {"statusOfOrder", 6}, {"time", "2999-01-01"}}),
            refusal("Thời gian không được phép ở tương lai!"));
  EXPECT_EQ(shop.move(id, 6, {{"keepExcessAsDebt", true}}), refusal("Chỉ giữ tiền thừa khi hoàn thành đơn."));
  EXPECT_EQ(shop.move(id, 6, {{"debtOffsetAmount", "1"}}), refusal("Chỉ được cấn trừ khi hoàn thành đơn."));
  // At completion both pass the body and go to their own checks: this order
  // is no deliver-later sale, and its customer has no debt to offset.
  EXPECT_EQ(shop.move(id, 5, {{"keepExcessAsDebt", true}}),
            refusal("Chỉ giữ tiền thừa khi thanh toán hoặc hoàn thành đơn giao sau đang xử lý, chưa có trả hàng "
                    "hoặc cấn trừ."));
  EXPECT_EQ(shop.move(id, 5, {{"debtOffsetAmount", 1}}), refusal("Công nợ hiện tại không đủ để cấn trừ."));
  // The same order has met every refusal so far and must still be in status 4, or the completion
  // below could not go through.
  EXPECT_EQ(shop.order_row(id), before);
  // A null moneyFromCustomer counts as present; a non-text employee falls
  // back to the session's owner; unknown keys are dropped.
  const TJson done = shop.move(id, 5, {{"moneyFromCustomer", nullptr}, {"employeeId", TJson::array()}, {"extra", 1}});
  EXPECT_TRUE(ok(done)) << done.dump();
  // The actor is stored under the number of the status reached, so each move of an order keeps its
  // own entry.
  EXPECT_EQ(shop.order_row(id)["metaInfo"]["statusActors"]["5"], shop.session.ownerId);
}

TEST(SellOrderStatus, TimeOrderAndAmountBounds) {
  MoveShop shop;
  const std::string at_last = shop.order(2);
  // The new time must be strictly later than the stored one: the equal time and the one a
  // millisecond before are refused, and a millisecond after is accepted.
  EXPECT_EQ(shop.move(at_last, 6, {{"time", kLast}}), kTime);
  EXPECT_EQ(shop.move(at_last, 6, {{"time", "2023-12-31T23:59:59.999Z"}}), kTime);
  EXPECT_TRUE(ok(shop.move(at_last, 6, {{"time", "2024-01-01T00:00:00.001Z"}})));
  // This order is seeded without the changeStatusTime that the order() helper fills in, and its
  // move is accepted.
  EXPECT_TRUE(ok(shop.move(shop.seed_order({{"statusOfOrder", 1}, {"contactId", shop.customer}}), 2)));

  // Both bounds come from these numbers. A cancel can refund at most the 200 already paid. A
  // completion can take at most what is still owed, 500 - 200 = 300, less the value of recalled
  // goods.
  const Json paid = {{"netAmount", 500}, {"moneyPay", 200}};
  const std::string cancel = shop.order(2, paid);
  EXPECT_EQ(shop.move(cancel, 6, {{"moneyPay", 201}}), refusal("Số tiền hoàn không hợp lệ"));
  EXPECT_TRUE(ok(shop.move(cancel, 6, {{"moneyPay", 200}})));
  const std::string complete = shop.order(4, paid);
  const TJson recall = TJson::array({{{"productId", shop.product({})}, {"itemQuantity", 1}, {"price", 100}}});
  // The recall is worth 1 x 100, so 300 - 100 = 200 is the most that may be paid: 201 is refused
  // here and 200 passes below.
  EXPECT_EQ(shop.move(complete, 5, {{"moneyPay", 201}, {"recalls", recall}}),
            refusal("Số tiền thanh toán không hợp lệ"));
  // Without a recall the limit is 300, and an amount sent as text is still compared as a number.
  EXPECT_EQ(shop.move(complete, 5, {{"moneyPay", "300.5"}}), refusal("Số tiền thanh toán không hợp lệ"));
  EXPECT_TRUE(ok(shop.move(complete, 5, {{"moneyPay", 200}, {"recalls", recall}})));
}

TEST(SellOrderStatus, CompletionWithPartialPayment) {
  MoveShop shop;
  // One point is given for each full 100000 of the net amount, so the 250000 order earns 2 and the
  // rest is lost.
  shop.set("Shops", "shopId", shop.session.shopId,
           {{"pointSettings", {{"enable", true}, {"pointType", "netAmount"}, {"valueGetPoint", 100000}}}});
  const std::string id = shop.order(4, {{"netAmount", 250000}, {"moneyPay", 100000}, {"moneyFromCustomer", 100000}});
  // The line and the earlier payment are seeded in status 4, so the test can see both follow the
  // order to 5.
  shop.seed_line(id, {{"orderStatus", 4}});
  shop.insert("OrderPays", {{"shopId", shop.session.shopId}, {"orderId", id}, {"amount", 100000}, {"orderStatus", 4}});
  const TJson answer =
      shop.move(id, 5, {{"moneyPay", 50000}, {"moneyFromCustomer", "60000"}, {"typeOfMoneyId", "bank"}});
  ASSERT_TRUE(ok(answer)) << answer.dump();
  // The keys are compared as a list, so their order in the answer is part of what is checked.
  EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"error", "time", "orderPay", "rewardPoint"}));
  EXPECT_EQ(answer["time"], kLater);
  EXPECT_EQ(answer["rewardPoint"], 2);
  const TJson& pay = answer["orderPay"];
  EXPECT_EQ(pay["amount"], 50000);
  // The payment records its own amount as the money received, not the 60000 handed over.
  EXPECT_EQ(pay["moneyFromCustomer"], 50000);
  EXPECT_EQ(pay["payType"], 2);
  EXPECT_EQ(pay["orderStatus"], 5);
  EXPECT_EQ(pay["typeOfMoneyId"], "bank");
  EXPECT_EQ(pay["referName"], "Sell_Order");

  const Json row = shop.order_row(id);
  EXPECT_EQ(row["statusOfOrder"], 5);
  EXPECT_EQ(row["moneyPay"], 150000);
  // The order adds up what was handed over, 100000 + 60000, while its moneyPay adds what was paid,
  // 100000 + 50000.
  EXPECT_EQ(row["moneyFromCustomer"], 160000);
  EXPECT_EQ(row["rewardPoint"], 2);
  EXPECT_EQ(row["receivedTime"], kLater);
  EXPECT_EQ(row["changeStatusTime"], kLater);
  EXPECT_EQ(row["trackingTime"], Json({{"5", kLater}}));
  // The earlier payment was seeded without a money type, and the list holds just the type of the
  // new one.
  EXPECT_EQ(row["typeOfMoneyIds"], Json::array({"bank"}));
  // The status is carried to every payment of the order, the earlier one included, and not just to
  // the one made now.
  for (const Json& p : shop.rows("OrderPays", {StoreFilter::Eq("orderId", id)})) EXPECT_EQ(p["orderStatus"], 5);
  EXPECT_EQ(shop.rows("OrderPays", {StoreFilter::Eq("orderId", id)}).size(), 2u);
  EXPECT_EQ(shop.lines_of(id)[0]["changeStatusTime"], kLater);

  // A cancel answers without rewardPoint; money 0 at completion stores no payment.
  const std::string bare = shop.order(4, {{"netAmount", 10}});
  const TJson none = shop.move(bare, 5);
  EXPECT_EQ(none["orderPay"], nullptr);
  // A net amount of 10 is below the 100000 needed for a point, so the answer shows 0 rather than
  // leaving the key out.
  EXPECT_EQ(none["rewardPoint"], 0);
  EXPECT_TRUE(shop.rows("OrderPays", {StoreFilter::Eq("orderId", bare)}).empty());
  EXPECT_EQ(keys_of(shop.move(shop.order(2), 6)), (std::vector<std::string>{"error", "time", "orderPay"}));
}

TEST(SellOrderStatus, RecallReturnAtCompletion) {
  MoveShop shop;
  // The cost price stays at the fixture's default of 1000, which the return's cost and profit
  // below are worked out from.
  const std::string product = shop.product({{"enableInventory", true}, {"noInventory", 10}});
  const std::string id = shop.order(4, {{"netAmount", 200000}, {"moneyPay", 0}, {"orderCode", "HD01"}});
  const TJson recalls = TJson::array({{{"productId", product}, {"itemQuantity", 2}, {"price", 30000}}});
  const TJson answer = shop.move(id, 5, {{"moneyPay", 100000}, {"moneyFromCustomer", 100000}, {"recalls", recalls}});
  ASSERT_TRUE(ok(answer)) << answer.dump();

  const Json sold = shop.order_row(id);
  // The recalled goods count as payment: 100000 in money and 2 x 30000 in goods make 160000 of the
  // 200000 owed.
  EXPECT_EQ(sold["moneyPay"], 160000);
  const Json& extra = sold["extraInfo"];
  EXPECT_EQ(extra["moneyFromRecall"], 60000);
  EXPECT_EQ(extra["recalls"], to_json(recalls));
  // A missing id becomes an empty text here, and the checks on the return order below then fail
  // instead of this line throwing.
  const std::string return_id = extra.value("returnOrderId", "");
  const Json ret = shop.order_row(return_id);
  EXPECT_EQ(ret["kindOfOrder"], -1);
  EXPECT_EQ(ret["statusOfOrder"], 7);
  // The return counts as fully paid: its net amount and its moneyPay are both the 60000 the goods
  // were credited at.
  EXPECT_EQ(ret["netAmount"], 60000);
  EXPECT_EQ(ret["moneyPay"], 60000);
  EXPECT_EQ(ret["contactId"], shop.customer);
  EXPECT_EQ(ret["time"], kLater);
  EXPECT_EQ(ret["note"], "Khách trả lại hàng thừa");
  EXPECT_EQ(ret["moneyCost"], 2000);
  // The return's cost is 2 x 1000 = 2000, taken from the product, and its profit is 60000 - 2000.
  EXPECT_EQ(ret["moneyProfit"], 58000);
  // The two orders name each other: the sale holds returnOrderId, and the return holds the sale's
  // id as referId. The cancel check below relies on the first of these.
  EXPECT_EQ(ret["extraInfo"], Json({{"moneyFromRecall", 60000}, {"referId", id}, {"referName", "Sell_Order"}}));
  const std::string code = ret.value("orderCode", "");
  // Just the length and the prefix are fixed, since the six characters after "HT-" belong to the
  // generated code.
  ASSERT_EQ(code.size(), 9u);
  EXPECT_EQ(code.substr(0, 3), "HT-");
  const auto lines = shop.lines_of(return_id);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["quantity"], 2);
  EXPECT_EQ(lines[0]["priceCost"], 1000);
  EXPECT_EQ(lines[0]["orderStatus"], 7);
  EXPECT_EQ(lines[0]["kindOfOrder"], -1);
  // The money came from the recall: the return stores no refund payment.
  EXPECT_TRUE(shop.rows("OrderPays", {StoreFilter::Eq("orderId", return_id)}).empty());

  // The completed order now names a return: it cannot be cancelled.
  const Json before = shop.order_row(id);
  // The completion left kLater as the status time, so this move needs a later one to meet the time
  // rule.
  EXPECT_EQ(shop.move(id, 6, {{"time", "2024-07-01T00:00:00.000Z"}}), kReturnItem);
  EXPECT_EQ(shop.order_row(id), before);

  // An empty recall list still makes a return order of amount 0.
  const std::string empty = shop.order(4, {{"netAmount", 100}});
  ASSERT_TRUE(ok(shop.move(empty, 5, {{"recalls", TJson::array()}})));
  const Json empty_return = shop.order_row(shop.order_row(empty)["extraInfo"].value("returnOrderId", ""));
  EXPECT_EQ(empty_return["netAmount"], 0);
  // With nothing recalled the return order has no lines at all.
  EXPECT_TRUE(shop.lines_of(empty_return.value("orderId", "")).empty());
  // A recalled product that is gone refuses the completion, nothing written.
  const std::string gone = shop.order(4, {{"netAmount", 100}});
  const Json gone_before = shop.order_row(gone);
  // The orders are counted as well, because a return order created before the refusal would not
  // show in the sale's own row.
  const std::int64_t orders = shop.count("SellOrders");
  EXPECT_EQ(shop.move(gone, 5, {{"recalls", TJson::array({{{"productId", "nope"}, {"itemQuantity", 1}}})}}),
            refusal("Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa"));
  EXPECT_EQ(shop.order_row(gone), gone_before);
  EXPECT_EQ(shop.count("SellOrders"), orders);
}

TEST(SellOrderStatus, DeliveryFixesCostsOrRefusesShortStock) {
  MoveShop shop;
  // The line below wants 5 and 3 are in stock, so the first delivery must be refused. The cost of
  // 1500 differs from the fixture's default, so a wrong source for it would show.
  const std::string product = shop.product({{"enableInventory", true}, {"noInventory", 3}, {"priceCost", 1500}});
  const std::string id = shop.order(2, {{"netAmount", 50000}, {"productAmount", 50000}});
  shop.seed_line(id, {{"productId", product}, {"quantity", 5}, {"productAmount", 50000}, {"orderStatus", 2}});
  const Json before = shop.order_row(id);
  const TJson short_answer = shop.move(id, 4);
  EXPECT_EQ(short_answer.value("error", ""), "ERROR");
  // A refusal for short stock carries data on what is lacking beside the error, here one entry for
  // the one product.
  ASSERT_TRUE(short_answer.contains("inventoryData")) << short_answer.dump();
  EXPECT_EQ(short_answer["inventoryData"].size(), 1u);
  EXPECT_EQ(shop.order_row(id), before);
  EXPECT_EQ(shop.lines_of(id)[0]["orderStatus"], 2);

  // With 8 in stock the same order can go out, which also shows that the refused attempt left it
  // ready to move.
  shop.set("Products", "productId", product, {{"noInventory", 8}});
  ASSERT_TRUE(ok(shop.move(id, 4)));
  const Json row = shop.order_row(id);
  EXPECT_EQ(row["statusOfOrder"], 4);
  // Costs are fixed at delivery from the product's price at that time: 5 x 1500 = 7500, and the
  // profit is 50000 - 7500 = 42500. The line seeded without a cost receives the same figures.
  EXPECT_EQ(row["moneyCost"], 7500);
  EXPECT_EQ(row["moneyProfit"], 42500);
  EXPECT_EQ(row["deliveringTime"], kLater);
  const Json line = shop.lines_of(id)[0];
  EXPECT_EQ(line["orderStatus"], 4);
  EXPECT_EQ(line["priceCost"], 1500);
  EXPECT_EQ(line["moneyCost"], 7500);
  EXPECT_EQ(line["ingredientsMap"], Json::object());
}

TEST(SellOrderStatus, CancelGuards) {
  MoveShop shop;
  const std::string gone_customer = shop.create_contact({{"fullName", "Bình"}});
  // This customer still has a row but is no longer active, unlike "nobody" below, who has none.
  // The two are treated differently by a cancel.
  shop.set_contact(gone_customer, {{"active", false}});
  const std::string stock = shop.product({{"enableInventory", true}, {"noInventory", 1}});
  // Books a type 2 debt entry for the order; its paid amount is what decides whether the cancel is
  // held.
  auto debt = [&](const std::string& order, const std::string& contact, double paid) {
    shop.insert("PayBooks", {{"shopId", shop.session.shopId},
                             {"contactId", contact},
                             {"referFromId", order},
                             {"referFromName", "Sell_Order"},
                             {"type", 2},
                             {"amount", 100},
                             {"paid", paid}});
  };
  struct Case {
    std::string order;
    TJson want;
  };
  std::vector<Case> cases;
  cases.push_back({shop.order(3, {{"returnLevel", 1}}), kReturnItem});  // before the move is checked
  cases.push_back({shop.order(4, {{"extraInfo", {{"posDebtOffset", kOffset}}}}),
                   refusal("Đơn có cấn trừ chỉ được hủy qua chức năng Hủy đơn (cancelClean).")});
  cases.push_back({shop.order(4, {{"extraInfo", {{"retainedChange", {{"status", "pending"}}}}}}),
                   refusal("Đơn có tiền thừa giữ vào công nợ chỉ được hoàn thành nguyên trạng hoặc hủy qua chức năng "
                           "Hủy đơn.")});
  // Any repayment above zero holds the cancel, even 0.01 of a debt of 100.
  const std::string paid = shop.order(4);
  debt(paid, shop.customer, 0.01);
  cases.push_back({paid, kPaid});
  // Cancelling this order has to give back the goods it recalled. The recall lists 2 items and the
  // stock is 1, so it is refused. The quantity compared is that of recallItems and not the amount
  // of 9, since a stock of 2 is enough at the end of this test.
  const std::string recalled = shop.order(5, {{"extraInfo", {{"needRecallInfo", {{"x", 1}}}}}});
  shop.insert("DebtGoods", {{"shopId", shop.session.shopId},
                            {"contactId", shop.customer},
                            {"referFromId", recalled},
                            {"referFromName", "Sell_Order"},
                            {"type", 22},
                            {"productId", stock},
                            {"amount", 9},
                            {"recallItems", {{{"productId", stock}, {"itemQuantity", 2}}}}});
  cases.push_back({recalled, refusal("Không đủ số lượng sản phẩm để hoàn trả giao dịch thu hồi hàng của đơn này, nên "
                                     "không thể hủy đơn")});
  cases.push_back({shop.order_with_used_course(), kTreatmentUsedRefusal});
  // A return order named in extraInfo holds the cancel even when no such order is stored and
  // returnLevel is not set.
  cases.push_back({shop.order(5, {{"extraInfo", {{"returnOrderId", "R1"}}}}), kReturnItem});
  cases.push_back(
      {shop.order(4, {{"contactId", "nobody"}}), refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa")});
  for (const Case& c : cases) {
    const Json before = shop.order_row(c.order);
    const Json shop_before = shop.shop();
    EXPECT_EQ(shop.move(c.order, 6), c.want) << c.order;
    EXPECT_EQ(shop.order_row(c.order), before);
    // The shop is compared too, so a guard that stops the cancel must do so before the counters
    // are changed.
    EXPECT_EQ(shop.shop(), shop_before);
  }
  // A payment by a customer who is gone does not hold the cancel; a recall
  // that the stock covers does not either.
  const std::string gone_paid = shop.order(4, {{"contactId", gone_customer}});
  debt(gone_paid, gone_customer, 50);
  EXPECT_TRUE(ok(shop.move(gone_paid, 6)));
  // The recalled order was refused in the loop and is still in status 5, so it can be tried again
  // once the stock reaches the 2 items it has to give back.
  shop.set("Products", "productId", stock, {{"noInventory", 2}});
  EXPECT_TRUE(ok(shop.move(recalled, 6)));
}

// The payload of kChangeStatusSellOrder: its keys in order, the order
// still in its old status, and a move the service does not know writing
// nothing.
TEST(SellOrderStatus, StatusChangePayload) {
  MoveShop shop;
  const std::string id = shop.order(2, {{"moneyPay", 30}, {"metaInfo", nullptr}});
  shop.seed_line(id, {{"orderStatus", 2}});
  // The service is called directly on this connection, so the checks see its full result, of which
  // the route answers a part.
  DbConn conn = open_server_db(*shop.server);
  // Each read opens a connection of its own and shows what is stored in the database, not what the
  // call left in the Json it was given.
  auto load = [&] {
    DbConn c = open_server_db(*shop.server);
    return *select_row_by_pk(c, "SellOrders", id).value();
  };
  Json order = load();
  order["SellLines"] = Json::array();
  const Json context = {{"shopId", shop.session.shopId}, {"employeeId", "E"}, {"skipRefundOnCancel", true}};
  // Target 1 gets no write, but the call still succeeds and builds a payload, with moneyPayAfter
  // worked out as 30 + 5. The caller therefore cannot take success as a sign that the order moved;
  // the transition must be checked beforehand.
  auto unknown = apply_order_status_change(
      conn, order, {.context = context, .target = 1, .moneyPay = 5, .time = kLater, .employeeId = "E"});
  ASSERT_TRUE(unknown);
  const Json& skipped = std::get<StatusChangeResult>(*unknown).payload;
  EXPECT_EQ(skipped["newStatus"], 1);
  EXPECT_EQ(skipped["oldStatus"], 2);
  EXPECT_EQ(skipped["mapProducts"], Json::object());
  EXPECT_EQ(skipped["rewardPoint"], 0);
  EXPECT_EQ(skipped["moneyPayAfter"], 35);
  EXPECT_EQ(load()["statusOfOrder"], 2);
  EXPECT_EQ(load()["changeStatusTime"], kLast);

  // The row is read again, so the second call starts from what is stored and not from a Json the
  // first call has been given.
  order = load();
  auto moved =
      apply_order_status_change(conn, order, {.context = context, .target = 6, .time = kLater, .employeeId = "E"});
  ASSERT_TRUE(moved);
  // The call can hold another kind of result, and std::get throws if this is not a status change,
  // which fails the test here.
  const auto& result = std::get<StatusChangeResult>(*moved);
  EXPECT_EQ(result.orderPay, nullptr);
  EXPECT_EQ(result.oldStatus, 2);
  const Json& p = result.payload;
  EXPECT_EQ(keys_of(to_tjson(p)),
            (std::vector<std::string>{"moneyPayAfter", "order", "contactId", "moneyFromCustomer", "customer", "time",
                                      "moneyPay", "typeOfMoneyId", "employeeId", "mapProducts", "shopId", "newStatus",
                                      "oldStatus", "inventoryData", "rewardPoint", "shop", "contextData"}));
  // The order in the payload keeps its old status but already has the new change time, so a
  // listener must take the new status from newStatus.
  EXPECT_EQ(p["order"]["statusOfOrder"], 2);
  EXPECT_EQ(p["order"]["changeStatusTime"], kLater);
  EXPECT_FALSE(p["order"].contains("goodsDebtCancellation"));
  EXPECT_EQ(p["customer"]["contactId"], shop.customer);
  EXPECT_EQ(p["contextData"], context);
  EXPECT_EQ(p["inventoryData"], Json::object());
  // No amount is passed with this cancel, so the total stays at the stored 30.
  EXPECT_EQ(p["moneyPayAfter"], 30);
  const Json row = load();
  EXPECT_EQ(row["statusOfOrder"], 6);
  EXPECT_EQ(row["cancelTime"], kLater);
  // The order was seeded with a null metaInfo, and recording who made the move turns it into an
  // object.
  EXPECT_EQ(row["metaInfo"], Json({{"statusActors", {{"6", "E"}}}}));
}

// The shop-settings listener counts each move the route makes, once. A
// confirmation stores the moment it is written, so every move takes the
// current time.
TEST(SellOrderStatus, ShopCountersFollowTheMoves) {
  MoveShop shop;
  // The order of these names fixes the columns of the expected changes below, so a name added or
  // moved here must be matched in every step.
  const char* counters[] = {"noWaitingConfirmOrder", "noPreOrder",      "noDeliveringOrder",
                            "noReceivedOrder",       "noCanceledOrder", "noRejectOrder"};
  auto counts = [&] {
    const Json s = shop.shop();
    std::vector<double> out;
    for (const char* key : counters) out.push_back(number_of(s, key));
    return out;
  };
  // Seeding does not go through the route, so the tests compare the change made by each step and
  // not the counters' absolute values.
  const std::string id = shop.order(1);
  const std::string rejected = shop.order(1);
  struct Step {
    std::string order;
    int target;
    std::vector<double> want;
  };
  // Each move takes one from the counter of the status left and adds one to that of the status
  // reached: 1 to 2 gives -1 waiting and +1 pre-order. The last step asks to bring a rejected
  // order back to 1, which is refused, so nothing may change. The steps must run in this order,
  // since each needs the status left by the one before it for the same order.
  const Step steps[] = {{id, 2, {-1, 1, 0, 0, 0, 0}},       {id, 4, {0, -1, 1, 0, 0, 0}},
                        {id, 5, {0, 0, -1, 1, 0, 0}},       {id, 6, {0, 0, 0, -1, 1, 0}},
                        {rejected, 3, {-1, 0, 0, 0, 0, 1}}, {rejected, 1, {0, 0, 0, 0, 0, 0}}};
  for (const Step& step : steps) {
    std::vector<double> now = counts();
    // A null time replaces the default kLater and lets the route use the present moment, which
    // comes after the one stored by the previous step.
    shop.move(step.order, step.target, {{"time", nullptr}});
    const std::vector<double> after = counts();
    // The earlier counts are overwritten with the differences, which are then compared with the
    // step.
    for (std::size_t i = 0; i < now.size(); ++i) now[i] = after[i] - now[i];
    EXPECT_EQ(now, step.want) << step.target;
  }
  std::vector<std::string> stamped;
  const Json tracking = shop.order_row(id)["trackingTime"];
  for (auto it = tracking.begin(); it != tracking.end(); ++it) stamped.push_back(it.key());
  // The tracking has an entry for each status the order was moved to, and none for 1, the status
  // it was seeded in.
  EXPECT_EQ(stamped, (std::vector<std::string>{"2", "4", "5", "6"}));
}

}  // namespace

// A deliver-later sale completed through the status change with the excess
// money kept as the customer's credit, or with a counter debt offset, and the
// clean cancel that undoes either: afterwards the books are as they were
// before the sale (receipts gone with their money, the offset's and the
// credit's entries retired, used debts reopened, counters and contact debts
// back). The cancel refuses once the credit or the offset's debt was used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sale_create_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The times must rise from the old debt to the sale, the completion and the cancel: a status
// change is refused unless it is later than the order's last one.
constexpr const char* kDone = "2024-05-07T03:05:00.000Z";
constexpr const char* kCancel = "2024-05-07T03:08:00.000Z";
constexpr const char* kOldDebtTime = "2024-05-01T00:00:00.000Z";

// Drives the real routes for the sale, its completion and the cancel, so the tests compare what
// those three steps leave behind together. Only old debts and later payments are written straight
// into the tables.
struct ExtrasShop : CreateShop {
  std::string customer = create_contact({{"fullName", "An"}, {"phone", "0912345678"}});
  std::string tea = product("Trà", 10, 50000);

  // A deliver-later sale (status 4) of `net`, `paid` of it taken at once.
  std::string deliver_later(double net, double paid) {
    // One line priced at net and no transport fee make the amount due exactly net. The money
    // handed over equals the money paid, so the creation itself has no excess to deal with.
    const TJson body = sale(customer, {line(tea, 1, net)},
                            {{"orderType", 2}, {"transportFee", 0}, {"moneyPay", paid}, {"moneyFromCustomer", paid}});
    return created(body).value("orderId", "");
  }
  // The fields in extra are merged last and can replace the defaults, the cash money source among
  // them.
  TJson complete(const std::string& id, const TJson& extra) {
    TJson body = {{"orderId", id}, {"statusOfOrder", 5}, {"time", kDone}, {"typeOfMoneyId", kCashMoney}};
    body.update(extra);
    return post("/sellOrder/updateStatus", body);
  }
  TJson cancel(const std::string& id) { return post("/sellOrder/cancelClean", {{"orderId", id}, {"time", kCancel}}); }

  // A debt the shop owes the customer (an old purchase), open for `amount`.
  std::string owed_to_customer(double amount) {
    // Writes the row alone, so the contact's total is raised by hand below to agree with it. The
    // shop's counters are left as they are; a test that compares states takes its first one after
    // this call.
    const std::string id = insert("PayBooks", {{"shopId", session.shopId},
                                               {"contactId", customer},
                                               {"type", 1},
                                               {"time", kOldDebtTime},
                                               {"amount", amount},
                                               {"paid", 0},
                                               {"remain", amount},
                                               {"aliveStatus", 1}})
                               .value("payBookId", "");
    set_contact(customer, {{"debtFromSeller", number_of(contact(customer), "debtFromSeller") + amount}});
    return id;
  }
  // What a clean cancel must give back: the shop's debt counters and money,
  // the customer's debts, its live pay-book entries and every receipt.
  Json money_state() {
    // Entries are keyed by id, so the order in which rows are read does not matter. Retired
    // entries drop out through aliveStatus, which lets an undone sale compare equal although its
    // rows still exist. Receipts are counted without any filter, so one left behind shows up.
    const Json s = shop();
    Json state = Json::object();
    for (const char* key : {"debtFromBuyer", "debtFromSeller", "noDebtFromBuyer", "noDebtFromSeller",
                            "totalNoDebtFromBuyer", "totalNoDebtFromSeller"})
      state[key] = number_of(s, key);
    state["mapSourceMoney"] = s.value("mapSourceMoney", Json());
    const Json c = contact(customer);
    state["contact"] = {number_of(c, "debtFromBuyer"), number_of(c, "debtFromSeller")};
    Json live = Json::object();
    for (const Json& row :
         rows("PayBooks", {StoreFilter::Eq("contactId", customer), StoreFilter::Eq("aliveStatus", 1)}))
      live[row.value("payBookId", "")] = {number_of(row, "paid"), number_of(row, "remain")};
    state["livePayBooks"] = live;
    state["cashBooks"] = count("CashBooks");
    return state;
  }
  // Retired entries are included here, unlike in money_state, so a test can see that they were
  // kept and switched off.
  std::vector<Json> entries_of(const std::string& order) {
    return rows("PayBooks", {StoreFilter::Eq("orderId", order)});
  }
};

TEST(SellOrderCompletionExtras, KeptExcessIsBookedAndUndoneByTheCleanCancel) {
  ExtrasShop shop;
  // Taken before the sale, not before its completion, so the cancel also has to give back the
  // 100000 received when the order was created.
  const Json before = shop.money_state();
  const std::string id = shop.deliver_later(300000, 100000);
  // 200,000 still due; 250,000 handed over: 50,000 kept as credit.
  const TJson done = shop.complete(id, {{"moneyPay", 200000},
                                        {"moneyFromCustomer", 250000},
                                        {"keepExcessAsDebt", true},
                                        {"expectedDebtPaymentAmount", 0}});
  ASSERT_TRUE(ok(done)) << done.dump();
  // Compares the names of the answer's fields as a list, so a field added or dropped fails here
  // too.
  EXPECT_EQ(keys_of(done), (std::vector<std::string>{"error", "time", "orderPay", "rewardPoint", "order"}));
  const TJson& record = done["order"]["extraInfo"]["retainedChange"];
  EXPECT_EQ(record["status"], "complete");
  EXPECT_EQ(record["action"], "completion");
  // The record remembers what was paid before completion (100000), apart from the 200000 taken now
  // and the 50000 kept.
  EXPECT_EQ(record["paidBefore"], 100000);
  EXPECT_EQ(record["creditAmount"], 50000);
  EXPECT_EQ(record["orderPayId"], done["orderPay"]["orderPayId"]);
  const Json row = shop.order_row(id);
  EXPECT_EQ(row["statusOfOrder"], 5);
  // 100000 at creation and 200000 at completion. The kept 50000 is a debt to the customer and must
  // not be counted as payment of the order.
  EXPECT_EQ(row["moneyPay"], 300000);
  EXPECT_EQ(shop.contact(shop.customer)["debtFromSeller"], 50000);
  EXPECT_EQ(number_of(shop.shop(), "debtFromSeller"), number_of(before, "debtFromSeller") + 50000);

  const TJson cancelled = shop.cancel(id);
  ASSERT_TRUE(ok(cancelled)) << cancelled.dump();
  EXPECT_EQ(cancelled["order"]["statusOfOrder"], 6);
  // The answer shows the order after the undo: the payments are gone and the contact's credit is
  // back to 0. The stored row is checked separately below.
  EXPECT_EQ(cancelled["order"]["moneyPay"], 0);
  EXPECT_EQ(cancelled["order"]["OrderPays"], TJson::array());
  EXPECT_EQ(cancelled["order"]["Contact"]["debtFromSeller"], 0);
  const Json after = shop.order_row(id);
  EXPECT_EQ(after["statusOfOrder"], 6);
  EXPECT_EQ(after["moneyPay"], 0);
  // The record of the kept money is marked, not removed, so the order still tells what was booked
  // and when it was undone.
  EXPECT_EQ(after["extraInfo"]["retainedChange"]["status"], "canceled");
  EXPECT_EQ(after["extraInfo"]["retainedChange"]["canceledAt"], kCancel);
  EXPECT_TRUE(shop.rows("OrderPays", {StoreFilter::Eq("orderId", id)}).empty());
  // Covers both receipts, the till and the credit at once: everything must equal the state before
  // the sale.
  EXPECT_EQ(shop.money_state(), before);
}

TEST(SellOrderCompletionExtras, CounterOffsetIsBookedAndUndoneByTheCleanCancel) {
  ExtrasShop shop;
  const std::string old_debt = shop.owed_to_customer(150000);
  // Taken after the old debt is set up, so the cancel is expected to reopen that debt with paid 0
  // and remain 150000.
  const Json before = shop.money_state();
  const std::string id = shop.deliver_later(500000, 100000);
  // The worked case: 300,000 handed over, 150,000 offset: 250,000 taken now.
  EXPECT_EQ(shop.complete(id, {{"moneyPay", 300000}, {"moneyFromCustomer", 300000}, {"debtOffsetAmount", 150000}}),
            refusal("Tiền khách trả không khớp với số còn phải thanh toán sau cấn trừ."));
  const TJson done =
      shop.complete(id, {{"moneyPay", 250000}, {"moneyFromCustomer", 300000}, {"debtOffsetAmount", 150000}});
  ASSERT_TRUE(ok(done)) << done.dump();
  // An offset counts as payment of the order: 100000 at creation, 250000 in cash and 150000 from
  // the debt.
  EXPECT_EQ(done["order"]["moneyPay"], 500000);
  EXPECT_EQ(done["order"]["extraInfo"]["moneyFromDebt"], 150000);
  // Says how much each old debt gave. Here the single debt of 150000 is used up, so its remain
  // drops to 0.
  EXPECT_EQ(done["order"]["extraInfo"]["posDebtOffset"]["mapAmount"], TJson({{old_debt, 150000}}));
  EXPECT_EQ(shop.row("PayBooks", old_debt)["remain"], 0);
  EXPECT_EQ(shop.order_row(id)["statusOfOrder"], 5);
  // The offset's own three entries, and no debt entry of the listener's.
  EXPECT_EQ(shop.entries_of(id).size(), 3u);
  EXPECT_EQ(shop.contact(shop.customer)["debtFromSeller"], 0);

  const TJson cancelled = shop.cancel(id);
  ASSERT_TRUE(ok(cancelled)) << cancelled.dump();
  EXPECT_EQ(cancelled["order"]["statusOfOrder"], 6);
  EXPECT_EQ(cancelled["order"]["moneyPay"], 500000);  // as loaded
  EXPECT_EQ(cancelled["order"]["Contact"]["debtFromSeller"], 150000);
  const Json after = shop.order_row(id);
  // The offset record stays with its cancel time, while moneyFromDebt returns to 0 because no debt
  // pays for the order any more.
  EXPECT_EQ(after["statusOfOrder"], 6);
  EXPECT_EQ(after["extraInfo"]["posDebtOffset"]["canceledAt"], kCancel);
  EXPECT_EQ(after["extraInfo"]["moneyFromDebt"], 0);
  // The offset's entries are retired through aliveStatus and not deleted, so they can still be
  // found by the order's id.
  for (const Json& entry : shop.entries_of(id)) EXPECT_EQ(entry["aliveStatus"], 0) << entry.dump();
  EXPECT_EQ(shop.money_state(), before);
}

TEST(SellOrderCompletionExtras, CleanCancelRefusesOnceTheCreditOrTheOffsetDebtWasUsed) {
  ExtrasShop shop;
  // The two orders share one shop and one customer. The kept-excess sale is completed before the
  // old debt for the second sale exists.
  const std::string kept = shop.deliver_later(300000, 100000);
  ASSERT_TRUE(ok(shop.complete(kept, {{"moneyPay", 200000},
                                      {"moneyFromCustomer", 250000},
                                      {"keepExcessAsDebt", true},
                                      {"expectedDebtPaymentAmount", 0}})));
  shop.owed_to_customer(100000);
  const std::string offset = shop.deliver_later(500000, 100000);
  // 500000 less 100000 paid and 100000 offset leaves 300000, exactly what is handed over, so this
  // completion has no change and no excess.
  ASSERT_TRUE(
      ok(shop.complete(offset, {{"moneyPay", 300000}, {"moneyFromCustomer", 300000}, {"debtOffsetAmount", 100000}})));
  // The credit paid out; the sale's remaining debt paid further.
  const std::string credit = shop.order_row(kept)["extraInfo"]["retainedChange"].value("payBookId", "");
  // The entries are altered directly instead of through a payment, so the refusals rest on the
  // paid and remain of the credit and of the offset's root entry.
  shop.set("PayBooks", "payBookId", credit, {{"paid", 50000}, {"remain", 0}});
  const std::string root = shop.order_row(offset)["extraInfo"]["posDebtOffset"].value("rootId", "");
  shop.set("PayBooks", "payBookId", root, {{"paid", 110000}, {"remain", 90000}});
  const std::pair<std::string, TJson> cases[] = {
      {kept, refusal("Tiền thừa giữ lại của đơn đã được trả hoặc cấn trừ. Vui lòng hủy các giao dịch sử dụng khoản "
                     "tiền này trước khi hủy đơn.")},
      {offset, refusal("Đơn đã có thanh toán hoặc cấn trừ khác sau khi tạo. Vui lòng hủy các giao dịch đó trước khi "
                       "hủy đơn.")},
  };
  // The state is read again for each order, so each refusal is checked for leaving its own order,
  // the books and the shop's money untouched.
  for (const auto& [id, want] : cases) {
    const Json before = shop.money_state();
    const Json row = shop.order_row(id);
    EXPECT_EQ(shop.cancel(id), want);
    EXPECT_EQ(shop.order_row(id), row);
    EXPECT_EQ(shop.money_state(), before);
  }
}

}  // namespace

// POST /sellOrder/create with the excess cash kept by the shop (as credit or
// paying old debts) and with a counter debt offset: the pay-book, cash-book,
// money-source, shop-counter and contact rows written exactly once (the money
// listener leaves the booked money alone), and the refusals, which write
// nothing.
#include <gtest/gtest.h>

#include "sale_create_fixture.hpp"
#include "text/codes.hpp"
#include "text/values.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using F = StoreFilter;

// The names read by counters and counter_moves. moves builds its object with the same six, and the
// comparison is between whole objects, so a name added here must be added there too.
constexpr const char* kCounters[] = {"debtFromBuyer",    "debtFromSeller",       "noDebtFromBuyer",
                                     "noDebtFromSeller", "totalNoDebtFromBuyer", "totalNoDebtFromSeller"};

// Adds to the sale fixture the readings a settlement is judged by: counters as differences, the
// cash balance, the entries of an order and a copy of the written tables.
struct SettleShop : CreateShop {
  std::string tea = product("Trà", 100, 1000);
  std::string customer = create_contact({{"fullName", "Chị Mai"}, {"phone", "0913000111"}});

  // An open pay-book debt of the customer: type 1 the shop owes, 2 the
  // customer owes; dated before the sale unless a time is given.
  std::string debt(int type, double amount, const std::string& time) {
    // Only the entry is written: the contact's totals and the shop's counters do not follow from
    // it here. Tests that check the counters set them to matching numbers first.
    return insert("PayBooks", {{"shopId", session.shopId},
                               {"contactId", customer},
                               {"type", type},
                               {"amount", amount},
                               {"paid", 0},
                               {"remain", amount},
                               {"aliveStatus", 1},
                               {"time", time}})
        .value("payBookId", "");
  }
  // A counter sale of the customer for `net`, with the fields given.
  TJson sale_of(double net, const TJson& extra) { return sale(customer, {line(tea, 1, net)}, extra); }

  Json counters() {
    Json row = shop(), out = Json::object();
    for (const char* key : kCounters) out[key] = number_of(row, key);
    return out;
  }
  // Each counter's change since `before`.
  Json counter_moves(const Json& before) {
    // Working with differences lets a test state only what the sale changed, whatever the counters
    // held before.
    Json now = counters(), out = Json::object();
    for (const char* key : kCounters) out[key] = now[key].get<double>() - before[key].get<double>();
    return out;
  }
  // A shop that has taken no cash yet may have no such key and counts as 0. The value goes through
  // read_json_f64 because balances can be held as text.
  double cash_balance() {
    Json map = shop().value("mapSourceMoney", Json::object());
    return map.contains(kCashMoney) ? read_json_f64(map[kCashMoney]) : 0.0;
  }
  // Finds only entries that refer to the order through referFromId. The credit for kept cash and
  // the two clearing entries of an offset do not, so they are reached by the ids in the order's
  // record.
  std::vector<Json> books_of(const char* table, const std::string& order) {
    return rows(table, {F::Eq("referFromId", order)});
  }
  Json entry(const std::string& id) { return row("PayBooks", id); }
  // Rows of every table a create with a settlement writes, for "nothing written".
  std::vector<Json> snapshot() {
    // Keeps whole rows rather than counts, so a changed balance or counter is noticed as well as
    // an added row.
    std::vector<Json> all;
    for (const char* table : {"SellOrders", "OrderPays", "PayBooks", "CashBooks", "ShiftLines", "Contacts", "Shops"})
      all.push_back(Json(rows(table, {})));
    return all;
  }
};

// The arguments alternate between buyer and seller: amounts first, then the two noDebt counts,
// then the two totals. moves(0, 5000, 0, 1, 0, 1) is one new debt of 5000 owed by the shop.
Json moves(double buyer, double seller, double no_buyer, double no_seller, double total_buyer, double total_seller) {
  return Json{{"debtFromBuyer", buyer},
              {"debtFromSeller", seller},
              {"noDebtFromBuyer", no_buyer},
              {"noDebtFromSeller", no_seller},
              {"totalNoDebtFromBuyer", total_buyer},
              {"totalNoDebtFromSeller", total_seller}};
}

// Both lie before the sale on 7 May, so debts dated with them can be used by it. Debts are used
// oldest first, and the two dates decide which one that is.
const std::string kEarlier = "2024-05-06T02:00:00.000Z";
const std::string kEarliest = "2024-05-05T02:00:00.000Z";

// A customer without old debts hands over 50000 for a sale of 45000, so the whole excess of 5000
// becomes a credit.
TEST(SellOrderCreateKeptCash, ExcessKeptAsCreditIsBookedOnce) {
  SettleShop shop;
  const Json before = shop.counters();
  const double cash = shop.cash_balance();
  // expectedDebtPaymentAmount is what the till told the customer would go to old debts. It must be
  // sent even when it is 0, and so must clientRequestId; the refusal test below drops each of
  // them.
  const TJson order = shop.created(shop.sale_of(45000, {{"moneyFromCustomer", 50000},
                                                        {"keepExcessAsDebt", true},
                                                        {"expectedDebtPaymentAmount", 0},
                                                        {"clientRequestId", "keep-1"}}));
  ASSERT_TRUE(order.contains("orderId"));
  const std::string id = order.value("orderId", "");
  const TJson& kept = order["extraInfo"]["retainedChange"];
  EXPECT_EQ(kept["status"], "complete");
  EXPECT_EQ(kept["version"], 3);
  // The parts add up to the 50000 tendered: 45000 applied to the sale, 5000 credit, nothing to old
  // debts and no change. With no change given back, all of it is received.
  EXPECT_EQ(kept["tenderedAmount"], 50000);
  EXPECT_EQ(kept["receivedAmount"], 50000);
  EXPECT_EQ(kept["appliedAmount"], 45000);
  EXPECT_EQ(kept["creditAmount"], 5000);
  EXPECT_EQ(kept["changeAmount"], 0);
  EXPECT_EQ(kept["debtPaymentAmount"], 0);
  EXPECT_EQ(order["Contact"]["debtFromSeller"], 5000);
  // The order counts only its own price as paid; the other 5000 belongs to the credit entry.
  EXPECT_EQ(order["moneyPay"], 45000);

  // The credit entry is live; the paid-up sale leaves no debt entry of its own.
  const Json credit = shop.entry(kept.value("payBookId", ""));
  EXPECT_EQ(credit["type"], 1);
  EXPECT_EQ(credit["amount"], 5000);
  EXPECT_EQ(credit["remain"], 5000);
  EXPECT_EQ(credit["aliveStatus"], 1);
  EXPECT_TRUE(shop.books_of("PayBooks", id).empty());
  // One receipt of all the money handed over, moved into the till once.
  const auto receipts = shop.books_of("CashBooks", id);
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0]["amount"], 50000);
  // Ties the record to the very receipt that was written, not merely to one of the same amount.
  EXPECT_EQ(receipts[0]["cashBookId"], kept["cashBookId"].get<std::string>());
  // Only the end of the note is compared: the settlement appends its breakdown to whatever text
  // the receipt starts with.
  EXPECT_TRUE(
      receipts[0]["note"].get<std::string>().ends_with("; Thanh toán hàng: 45000; Tiền thừa giữ vào công nợ: 5000"))
      << receipts[0]["note"];
  // A second booking by the money listener would raise the till by more than the 50000 handed
  // over.
  EXPECT_EQ(shop.cash_balance(), cash + 50000);
  EXPECT_EQ(shop.counter_moves(before), moves(0, 5000, 0, 1, 0, 1));
  EXPECT_EQ(number_of(shop.contact(shop.customer), "debtFromSeller"), 5000);

  // A repeat of the request is answered with the booked order.
  TJson again = shop.create(shop.sale_of(45000, {{"moneyFromCustomer", 50000},
                                                 {"keepExcessAsDebt", true},
                                                 {"expectedDebtPaymentAmount", 0},
                                                 {"clientRequestId", "keep-1"}}));
  EXPECT_EQ(again["order"]["orderId"], id) << again.dump();
  EXPECT_EQ(shop.orders(), 1);
}

TEST(SellOrderCreateKeptCash, ExcessPaysOldDebtsAndGivesChange) {
  SettleShop shop;
  const std::string older = shop.debt(2, 30000, kEarliest);
  const std::string newer = shop.debt(2, 50000, kEarlier);
  // Matches the two debts made above, 30000 and 50000, so that paying both brings the buyer
  // counters down to exactly 0.
  shop.set("Shops", "shopId", shop.session.shopId,
           Json{{"debtFromBuyer", 80000}, {"noDebtFromBuyer", 2}, {"totalNoDebtFromBuyer", 2}});
  const Json before = shop.counters();
  const double cash = shop.cash_balance();
  // The excess is 100000. The old debts take 80000 of it, which must equal the expected amount
  // sent along, and 20000 goes back to the customer.
  const TJson order = shop.created(shop.sale_of(200000, {{"moneyFromCustomer", 300000},
                                                         {"keepExcessAsDebt", true},
                                                         {"expectedDebtPaymentAmount", 80000},
                                                         {"clientRequestId", "keep-2"}}));
  ASSERT_TRUE(order.contains("orderId"));
  const std::string id = order.value("orderId", "");
  const TJson& kept = order["extraInfo"]["retainedChange"];
  EXPECT_EQ(kept["status"], "complete");
  EXPECT_EQ(kept["debtPaymentAmount"], 80000);
  EXPECT_EQ(kept["changeAmount"], 20000);
  EXPECT_EQ(kept["creditAmount"], 0);
  // The change never enters the till, so only 280000 of the 300000 is received: 200000 for the
  // goods and 80000 for the debts.
  EXPECT_EQ(kept["receivedAmount"], 280000);
  // No credit is left over, so no credit entry is made and the record holds null in its place.
  EXPECT_EQ(kept["payBookId"], nullptr);
  // Both debts are paid in full, so each share equals the debt's own amount.
  EXPECT_EQ(kept["mapAmount"], (TJson{{older, 30000}, {newer, 50000}}));

  for (const std::string& debt : {older, newer}) {
    EXPECT_EQ(shop.entry(debt)["remain"], 0) << debt;
  }
  const Json payment = shop.entry(kept.value("debtPaymentId", ""));
  // One payment entry covers both debts, listed oldest first in payForIds.
  EXPECT_EQ(payment["type"], 22);
  EXPECT_EQ(payment["amount"], 80000);
  EXPECT_EQ(payment["payForIds"], (Json{older, newer}));
  const auto receipts = shop.books_of("CashBooks", id);
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0]["amount"], 280000);
  EXPECT_TRUE(receipts[0]["note"].get<std::string>().ends_with(
      "; Thanh toán hàng: 200000; Trừ tiền thừa vào nợ cũ: 80000; Tiền trả lại: 20000"))
      << receipts[0]["note"];
  EXPECT_EQ(shop.cash_balance(), cash + 280000);
  // Both debts close: 80000 less owed by buyers and two debts fewer in the open and in the total
  // count. The sale itself is paid in full and adds none.
  EXPECT_EQ(shop.counter_moves(before), moves(-80000, 0, -2, 0, -2, 0));
  EXPECT_EQ(number_of(shop.contact(shop.customer), "debtFromBuyer"), 0);
  // Entries of type 1 are what the shop owes; finding none shows that the excess was not also
  // booked as a credit.
  EXPECT_EQ(shop.rows("PayBooks", {F::Eq("contactId", shop.customer), F::Eq("type", 1)}).size(), 0u);
}

TEST(SellOrderCreateKeptCash, RefusalsWriteNothing) {
  SettleShop shop;
  // At 30000 the debt is larger than the excess of 5000, so all of the excess would go to it, and
  // 5000 is the expected amount that agrees.
  shop.debt(2, 30000, kEarlier);
  // Each refused case changes or removes just one field of this body, so the message can be traced
  // to that field.
  const TJson keep = {{"moneyFromCustomer", 50000},
                      {"keepExcessAsDebt", true},
                      {"expectedDebtPaymentAmount", 5000},
                      {"clientRequestId", "keep-3"}};
  auto with = [&](const TJson& changes) {
    TJson body = shop.sale_of(45000, keep);
    for (auto it = changes.begin(); it != changes.end(); ++it) body[it.key()] = it.value();
    return body;
  };
  // Removes the key entirely, which is a different request from sending it as null.
  auto without = [&](const std::string& key) {
    TJson body = shop.sale_of(45000, keep);
    body.erase(key);
    return body;
  };
  const std::string kind = "Giữ tiền thừa chỉ hỗ trợ đơn bán tại quầy mới có khách hàng, không kèm liệu trình.";
  // Three cases share the message in kind: a missing request id, another order type and an offset
  // asked for together with the kept cash. The two ways of settling cannot be combined in one
  // sale.
  const std::pair<TJson, std::string> cases[] = {
      {without("expectedDebtPaymentAmount"), "Vui lòng mở lại thanh toán và xác nhận số tiền trừ vào nợ cũ."},
      // The customer's old debt takes all 5000 of the excess, not 4000.
      {with({{"expectedDebtPaymentAmount", 4000}}),
       "Công nợ đã thay đổi. Vui lòng tải lại khách hàng và mở lại thanh toán để kiểm tra tiền trả lại."},
      {without("clientRequestId"), kind},
      {with({{"orderType", 3}}), kind},
      {with({{"debtOffsetAmount", 1000}}), kind},
      {with({{"moneyPay", 40000}}), "Tiền thanh toán đơn phải bằng tổng tiền hàng khi giữ tiền thừa."},
  };
  // A single copy taken before the first case is compared after the last one, so a write by any of
  // the refused requests shows.
  const auto before = shop.snapshot();
  for (const auto& [body, message] : cases) {
    EXPECT_EQ(shop.create(body), refusal(message)) << body.dump();
  }
  EXPECT_EQ(shop.snapshot(), before);

  // Without an excess the flag has no effect: an ordinary sale, booked by the
  // money listener.
  const TJson plain = shop.created(with({{"moneyFromCustomer", 45000}}));
  ASSERT_TRUE(plain.contains("orderId"));
  EXPECT_FALSE(plain["extraInfo"].contains("retainedChange")) << plain.dump();
  EXPECT_EQ(shop.books_of("CashBooks", plain.value("orderId", "")).size(), 1u);
}

// A customer the shop owes 100000 (older) and 50000 buys for 300000, pays
// 150000 and offsets 120000.
TEST(SellOrderCreateOffset, OffsetAgainstTheShopsDebtsIsBookedOnce) {
  SettleShop shop;
  // The debt of 100000 is dated earlier, so it is used up first, and only the missing 20000 is
  // taken from the one of 50000.
  const std::string a = shop.debt(1, 100000, kEarliest);
  const std::string b = shop.debt(1, 50000, kEarlier);
  // Brings the shop's counters in line with the two debts, so the expected moves below start from
  // consistent numbers.
  shop.set("Shops", "shopId", shop.session.shopId, Json{{"debtFromSeller", 150000}, {"noDebtFromSeller", 2}});
  const Json before = shop.counters();
  const double cash = shop.cash_balance();
  const TJson order = shop.created(shop.sale_of(300000, {{"moneyPay", 150000},
                                                         {"moneyFromCustomer", 150000},
                                                         {"debtOffsetAmount", 120000},
                                                         {"clientRequestId", "offset-1"}}));
  ASSERT_TRUE(order.contains("orderId"));
  const std::string id = order.value("orderId", "");
  // 150000 in cash and 120000 offset are paid; the other 30000 of the 300000 stays a debt of the
  // customer.
  EXPECT_EQ(order["moneyPay"], 270000);
  EXPECT_EQ(order["extraInfo"]["moneyFromDebt"], 120000);
  const TJson& record = order["extraInfo"]["posDebtOffset"];
  EXPECT_EQ(record["version"], 1);
  EXPECT_EQ(record["amount"], 120000);
  EXPECT_EQ(record["time"], kSaleTime);
  EXPECT_EQ(record["mapAmount"], (TJson{{a, 100000}, {b, 20000}}));
  // The field exists with null from the start and receives its time when a clean cancel undoes the
  // offset.
  EXPECT_EQ(record["canceledAt"], nullptr);
  // The stored row must agree with the answer, so the offset is part of what was saved and not
  // added to the reply alone.
  EXPECT_EQ(shop.row("SellOrders", id)["moneyPay"], 270000);

  // The sale's own debt (the only entry that refers to it), the used debts
  // and the two clearing entries.
  const auto own = shop.books_of("PayBooks", id);
  ASSERT_EQ(own.size(), 1u);
  // The root entry is the part of the sale not covered by cash, 300000 less 150000. The offset
  // pays 120000 of it and leaves 30000 open.
  EXPECT_EQ(own[0]["payBookId"], record["rootId"].get<std::string>());
  EXPECT_EQ(own[0]["type"], 2);
  EXPECT_EQ(own[0]["amount"], 150000);
  EXPECT_EQ(own[0]["paid"], 120000);
  EXPECT_EQ(own[0]["remain"], 30000);
  EXPECT_EQ(shop.entry(a)["remain"], 0);
  // The newer debt stays open with 30000 after giving 20000, so it must not be counted as closed.
  EXPECT_EQ(shop.entry(b)["remain"], 30000);
  EXPECT_EQ(shop.entry(b)["paid"], 20000);
  const Json seller = shop.entry(record.value("sellerId", ""));
  // The offset is booked from both sides: type 33 settles the shop's debts a and b, and type 44
  // settles the sale's root entry with the same 120000.
  EXPECT_EQ(seller["type"], 33);
  EXPECT_EQ(seller["payForIds"], (Json{a, b}));
  const Json buyer = shop.entry(record.value("buyerId", ""));
  EXPECT_EQ(buyer["type"], 44);
  EXPECT_EQ(buyer["mapAmount"], (Json{{own[0]["payBookId"].get<std::string>(), 120000}}));
  EXPECT_EQ(buyer["time"], "2024-05-07T02:00:00.001Z");

  // The cash is taken once: one receipt, one move of the till.
  const auto receipts = shop.books_of("CashBooks", id);
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0]["amount"], 150000);
  // The offset moves no cash, so the till gains only the 150000 handed over.
  EXPECT_EQ(shop.cash_balance(), cash + 150000);
  EXPECT_EQ(shop.rows("OrderPays", {F::Eq("orderId", id)}).size(), 1u);
  // The buyer side gains the root entry with 30000 open. The seller side drops by the 120000 used,
  // and one open debt fewer remains because a closes while b does not; the seller total count does
  // not move.
  EXPECT_EQ(shop.counter_moves(before), moves(30000, -120000, 1, -1, 1, 0));
  const Json contact = shop.contact(shop.customer);
  // Both directions stay open side by side: the customer owes 30000 for the sale and is owed 30000
  // on b. Only the amount asked for is offset, even where more could be.
  EXPECT_EQ(number_of(contact, "debtFromBuyer"), 30000);
  EXPECT_EQ(number_of(contact, "debtFromSeller"), 30000);
  EXPECT_EQ(order["Contact"]["debtFromBuyer"], 30000);
  EXPECT_EQ(order["Contact"]["debtFromSeller"], 30000);
}

// Goes through the checks in turn: the kind of sale, then the money, then the debts that can be
// used.
TEST(SellOrderCreateOffset, RefusalsWriteNothing) {
  SettleShop shop;
  shop.debt(1, 20000, kEarlier);
  // 100000 less the offset of 30000 leaves 70000 to pay, so this body passes the checks of kind
  // and money. Sent unchanged, it is refused only for the debts, which come to 20000.
  const TJson offset = {
      {"moneyPay", 70000}, {"moneyFromCustomer", 80000}, {"debtOffsetAmount", 30000}, {"clientRequestId", "offset-2"}};
  auto with = [&](const TJson& changes) {
    TJson body = shop.sale_of(100000, offset);
    for (auto it = changes.begin(); it != changes.end(); ++it) body[it.key()] = it.value();
    return body;
  };
  const std::string counter_only = "Cấn trừ chỉ hỗ trợ đơn bán tại quầy, không kèm liệu trình.";
  const std::string mismatch = "Tiền khách trả không khớp với số còn phải thanh toán sau cấn trừ.";
  // A request id of blanks counts as missing, and another order type or a repair line makes it no
  // counter sale. An excess of 0.00001 in moneyPay is already a mismatch, so the comparison allows
  // no such rounding.
  const std::pair<TJson, std::string> cases[] = {
      {with({{"orderType", 2}}), counter_only},
      {with({{"clientRequestId", " "}}), counter_only},
      {with({{"SellLines", {CreateShop::line(shop.session.shopId, 1, 100000)}}}), counter_only},  // a repair
      // What is left to pay is the smaller of the money handed over and the
      // net amount less the offset: 70000 here, 60000 with 60000 handed over.
      {with({{"moneyFromCustomer", 60000}}), mismatch},
      {with({{"moneyPay", 50000}}), mismatch},
      {with({{"moneyPay", 70000.00001}}), mismatch},
      // Only 20000 is owed to the customer up to the sale's time.
      {with({}), "Công nợ hiện tại không đủ để cấn trừ."},
  };
  const auto before = shop.snapshot();
  for (const auto& [body, message] : cases) {
    EXPECT_EQ(shop.create(body), refusal(message)) << body.dump();
  }
  // Compared before the next debt is inserted, because that insert changes the PayBooks table
  // itself.
  EXPECT_EQ(shop.snapshot(), before);
  // A further debt after the sale's time is named in the refusal (UTC+7).
  shop.debt(1, 20000, "2024-05-07T02:05:00.000Z");
  EXPECT_EQ(shop.create(with({})), refusal("Khoản nợ phát sinh sau đơn hàng nên không thể cấn trừ, hãy tạo đơn có "
                                           "thời gian sau 09:05 07/05/2024 để có thể cấn trừ nợ."));
  EXPECT_EQ(shop.orders(), 0);
}

// Repeating a request normally returns the stored order. That would mislead a caller who now asks
// for an offset the stored order never made, so this case is refused instead.
TEST(SellOrderCreateOffset, ReplayMustCarryTheOffsetItAsksFor) {
  SettleShop shop;
  shop.debt(1, 50000, kEarlier);
  const TJson plain = shop.sale_of(100000, {{"clientRequestId", "offset-3"}});
  const TJson first = shop.created(plain);
  // Counted after the first sale, so the refused repeat can be shown to write nothing.
  const std::int64_t rows = shop.written_rows();

  // Copies the first body together with its clientRequestId, which is what makes it a repeat. The
  // money fields are changed to fit the offset, 100000 less 30000, so they give no other ground
  // for refusal.
  TJson asking = plain;
  asking["debtOffsetAmount"] = 30000;
  asking["moneyPay"] = 70000;
  asking["moneyFromCustomer"] = 70000;
  EXPECT_EQ(shop.create(asking), refusal("Đơn đã tồn tại nhưng chưa ghi nhận cấn trừ. Vui lòng đối soát giao "
                                         "dịch trước khi thao tác tiếp."));
  EXPECT_EQ(shop.written_rows(), rows);

  // An order that did book its offset is answered as stored.
  TJson booked = asking;
  // A new request id makes this a separate sale, with 50000 of old debt available for its offset
  // of 30000.
  booked["clientRequestId"] = "offset-4";
  const TJson offset_order = shop.created(booked);
  ASSERT_TRUE(offset_order.contains("orderId"));
  const TJson again = shop.create(booked);
  ASSERT_TRUE(ok(again)) << again.dump();
  EXPECT_EQ(again["order"]["orderId"], offset_order["orderId"]);
  // 70000 in cash and 30000 offset: the repeat returns the order as paid in full and does not use
  // the debt a second time.
  EXPECT_EQ(again["order"]["moneyPay"], 100000);
  // The plain sale and the one with the offset; neither of the repeats added an order.
  EXPECT_EQ(shop.orders(), 2);
  // The order's id is derived from the request id and the shop, so the same request leads to the
  // same order each time.
  EXPECT_EQ(first["orderId"], derive_stable_uuid("offset-3", shop.session.shopId));
}

}  // namespace

/*
 * Supplies the sale and import rows that listener_test.cpp runs one by one through the money
 * listener. Each row seeds the books, names an event, gives its payload as JSON text and states
 * the rows, balances, counter moves and log that must follow. Payloads are spliced from shared
 * text pieces, so a change to one piece reaches every case that uses it, and the expected numbers
 * have to be worked out again. Trailing fields left out of a row are still compared: they mean
 * zero balances, no counter moved and an empty log.
 */
#include "listener_cases.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/sell_order.hpp"

namespace mirel::test {

using namespace cases;

namespace {

// A sale of O1 whose extraInfo holds `extra` (an object's members).
std::string sale_with(int money_pay, int net, int status, const std::string& extra) {
  std::string order = sale(money_pay, net, status);
  // Drops the closing brace of the sale so that extraInfo can be added as one more member; the
  // "}}" below then closes extraInfo and the order. This needs the text from sale() to end exactly
  // in "}", since trailing whitespace would be popped instead and leave broken JSON.
  order.pop_back();
  return order + R"(, "extraInfo": {)" + extra + "}}";
}

// Joins raw JSON text, so nothing is quoted or escaped here: `kind` must bring its own quotes, as
// in R"("Sell_Order")", `order` is a whole object, and `more` is either empty or starts with a
// comma. The pay book is kSaleDebt in every case, while `pay` and `need` stay separate so that a
// case can pay 50000 where 30000 is needed.
std::string pay_order(const std::string& kind, const std::string& order, int pay, int need, const std::string& more) {
  return R"({"orderName": )" + kind + R"(, "order": )" + order + R"(, "payBook": )" + kSaleDebt + R"(, "moneyPay": )" +
         std::to_string(pay) + R"(, "moneyNeedPay": )" + std::to_string(need) + R"(, "typeOfMoneyId": )" + kCashId +
         R"(, "time": )" + kTNext + R"(, "employeeId": "E1")" + more + "}";
}

// The amount counter only. The two count keys are written out where a debt is opened or closed: a
// sale of 100000 left unpaid moves this one by 100000 and each of those by 1.
const std::string kDebtCounters = "debtFromBuyer";

}  // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. The event field is only a view: give it a constant such as kPayOrder, never a
// string built in place, which would be gone before the test reads it.
const std::vector<ListenerCase>& sale_listener_cases() {
  // Steps succeed or fail on their own. Paying 50000 against a debt with 30000 remaining fails the
  // pay-book step, yet the 50000 receipt and its shift line stay and debtFromBuyer still drops by
  // 50000, with no count moved. Paying exactly 30000 with retainedChangeHandled writes no row, but
  // the totals fall by 30000 and the counts by 1. A sale of 500000 completed with 200000 leaves a
  // type 2 debt of 300000, a cash receipt of 200000 and counters up by 300000 and 1.
  static const std::vector<ListenerCase> all = {
      {"payment on a sale still delivering: receipt only",
       {{"PayBooks", kSaleDebt}},
       kPayOrder,
       pay_order(R"("Sell_Order")", sale(0, 100000, 4), 30000, 30000, ""),
       {"+CB t1 30000 cash sale Sell_Order:O1 | Thanh toán trước một phần cho đơn hàng HD1 của Nguyễn Văn An",
        "+SL Pay_Order 30000 cash"},
       30000},
      {"payment above what the debt still owes: the pay-book step alone fails",
       {{"PayBooks", kSaleDebt}},
       kPayOrder,
       pay_order(R"("Sell_Order")", sale(70000, 100000, 5), 50000, 30000, ""),
       {"+CB t1 50000 cash sale Sell_Order:O1 | Thanh toán đơn hàng HD1 của Nguyễn Văn An", "+SL Pay_Order 50000 cash"},
       50000,
       0,
       {{kDebtCounters, -50000}},
       "assertPaymentAmount AMOUNT_INVALID S C1 amount 50000 remain 30000\n"
       "Listener money/PayBook lỗi: AMOUNT_INVALID\n"},
      {"payment on a rental writes nothing",
       {{"PayBooks", kSaleDebt}},
       kPayOrder,
       pay_order(R"("Rent_Order")", sale(0, 30000, 5), 30000, 30000, ""),
       {}},
      {"payment whose kept change was booked by the order route: totals only",
       {{"PayBooks", kSaleDebt}},
       kPayOrder,
       pay_order(R"("Sell_Order")", sale(70000, 100000, 5), 30000, 30000,
                 R"(, "contextData": {"retainedChangeHandled": true})"),
       {},
       0,
       0,
       {{kDebtCounters, -30000}, {"noDebtFromBuyer", -1}, {"totalNoDebtFromBuyer", -1}}},
      {"completed sale paid nothing: the whole amount owed",
       {},
       kCreateSellOrder,
       R"({"order": )" + sale(0, 100000, 5) + "}",
       {"+PB t2 100000 rem100000 a1 Sell_Order:O1 C1 | Ghi nợ cho đơn HD1"},
       0,
       0,
       {{kDebtCounters, 100000}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}}},
      {"sale paid with the amount as text: loosely equal, no debt",
       {},
       kCreateSellOrder,
       R"({"order": {"orderId": "O1", "orderCode": "HD1", "contactId": "C1", "netAmount": 150000,
           "moneyPay": "150000", "statusOfOrder": 5, "time": )" +
           kT + R"(, "typeOfMoneyId": )" + kBankId + R"(, "employeeId": "E1"}})",
       {"+CB t1 150000 bank sale Sell_Order:O1 | Thanh toán đơn hàng HD1 của Nguyễn Văn An",
        "+SL Create_Sell_Order 150000 bank"},
       0,
       150000},
      {"sale without a customer owes its recall goods to 'undefined'",
       {},
       kCreateSellOrder,
       R"({"order": {"orderId": "O1", "orderCode": "HD1", "contactId": "NOBODY", "netAmount": 100, "moneyPay": 100,
           "statusOfOrder": 5, "time": )" +
           kT + R"(, "typeOfMoneyId": )" + kCashId +
           R"(, "employeeId": "E1", "extraInfo": {"needRecallInfo": {"P1": {"quantity": 2}}}}})",
       {"+DG t2 P1 2 Sell_Order:O1 NOBODY | Cần thu hồi sản phẩm khi bán đơn hàng HD1 cho undefined",
        "+CB t1 100 cash sale Sell_Order:O1 | Thanh toán đơn hàng HD1 của undefined", "+SL Create_Sell_Order 100 cash"},
       100},
      {"recall goods given as a list owe nothing",
       {},
       kCreateSellOrder,
       R"({"order": )" + sale_with(0, 0, 5, R"("needRecallInfo": [{"P1": {"quantity": 2}}])") + "}",
       {}},
      {"sale completed with part of the money",
       {},
       kChangeStatusSellOrder,
       R"({"order": )" + sale_with(0, 500000, 4, R"("moneyFromRecall": 0)") +
           R"(, "oldStatus": 4, "newStatus": 5, "moneyPay": 200000, "moneyPayAfter": 200000, "contactId": "C1",
              "typeOfMoneyId": )" +
           kCashId + R"(, "time": )" + kTNext + R"(, "employeeId": "E1"})",
       {"+PB t2 300000 rem300000 a1 Sell_Order:O1 C1 | Ghi nợ cho đơn HD1",
        "+CB t1 200000 cash sale Sell_Order:O1 | Thanh toán một phần đơn hàng HD1 của Nguyễn Văn An",
        "+SL Change_Status_Sell_Order 200000 cash"},
       200000,
       0,
       {{kDebtCounters, 300000}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}}},
      {"sale confirmed: nothing in any book",
       {},
       kChangeStatusSellOrder,
       R"({"order": )" + sale(0, 500000, 1) +
           R"(, "oldStatus": 1, "newStatus": 2, "moneyPay": 100, "contactId": "C1"})",
       {}},
      {"counter offset booked by the route: debt-goods and shop steps only",
       {{"PayBooks", kSaleDebt}},
       kChangeStatusSellOrder,
       R"({"order": )" + sale(70000, 100000, 5) + R"(, "oldStatus": 5, "newStatus": 6, "moneyPay": 50000,
           "contactId": "C1", "contextData": {"posDebtOffsetHandled": true}, "typeOfMoneyId": )" +
           kCashId + "}",
       {}},
  };
  return all;
}

// In these rows the type of a pay-book debt gives its direction, not the kind of contact: type 1
// is owed by the shop and moves the FromSeller counters, type 2 is owed to the shop and moves the
// FromBuyer ones, even when the debtor is a supplier.
const std::vector<ListenerCase>& import_listener_cases() {
  // The two receipt cases both rest on 400 still being open on kImport: paying 500 overshoots by
  // 100, which becomes a type 2 debt, and 400 of recalled money settles it with no row at all.
  // Money leaving the shop is a type 2 cash entry with a positive amount, while the balance and
  // the shift line carry -500. For returns the sign of net minus paid picks the type: 500 - 200
  // gives type 2 for 300, and 500 - 700 gives type 1 for 200. Amounts written as text count as
  // numbers, so a price of "1000" against 1000 changes nothing.
  static const std::vector<ListenerCase> all = {
      {"import created without a prepayment",
       {},
       kCreateImportOrder,
       R"({"importOrder": {"orderId": "I1", "warehouseCode": "NH1", "contactId": "C1", "netAmount": 1000,
           "moneyPay": 0, "status": 2, "typeOfMoneyId": )" +
           kCashId + "}}",
       {}},
      {"import received and overpaid: the supplier owes the difference",
       {},
       kChangeStatusImportOrder,
       R"({"importOrder": )" + kImport + R"(, "status": 1}, "oldStatus": 2, "newStatus": 1, "moneyPay": 500,
           "typeOfMoneyId": )" +
           kCashId + R"(, "time": )" + kTNext + R"(, "employeeId": "E1"})",
       {"+PB t2 100 rem100 a1 Import_Order:I1 C1 | Ghi nợ cho đơn nhập hàng NH1 từ Nguyễn Văn An",
        "+CB t2 500 cash import Import_Order:I1 | Thanh toán đơn nhập hàng NH1 của Nguyễn Văn An",
        "+SL Change_Status_Import_Order -500 cash"},
       -500,
       0,
       {{"debtFromBuyer", 100}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}}},
      {"import received exactly paid with recalled money",
       {},
       kChangeStatusImportOrder,
       R"({"importOrder": )" + kImport + R"(, "status": 1, "extraInfo": {"moneyFromRecall": 400}},
           "oldStatus": 2, "newStatus": 1, "moneyPay": 0, "time": )" +
           kTNext + "}",
       {}},
      {"import cancelled after receipt without refunds",
       {{"PayBooks", pay_book("DI", 1, 400, 400, R"("referFromId": "I1", "referFromName": "Import_Order",
                                                   "note": "Ghi nợ cho đơn nhập hàng NH1")")}},
       kChangeStatusImportOrder,
       R"({"importOrder": )" + kImport + R"(, "status": 3}, "oldStatus": 1, "newStatus": 3, "moneyPay": 600,
           "contextData": {"skipRefundOnCancel": true}, "typeOfMoneyId": )" +
           kCashId + R"(, "time": )" + kTNext + "}",
       {"~DI PB t1 400 rem0 a0 Import_Order:I1 C1 | Ghi nợ cho đơn nhập hàng NH1(Hết nợ do đã hủy đơn hàng)"},
       0,
       0,
       {{"debtFromSeller", -400}, {"noDebtFromSeller", -1}, {"totalNoDebtFromSeller", -1}}},
      {"return to a supplier refunded in part: the supplier owes the rest",
       {},
       kCreateReturnImport,
       R"({"returnImport": {"orderId": "RI1", "warehouseCode": "TN1", "contactId": "C1", "moneyPay": 200,
           "netAmount": 500, "time": )" +
           kT + "}}",
       {"+PB t2 300 rem300 a1 Return_Import:RI1 C1 | Ghi nợ trả hàng nhập TN1"},
       0,
       0,
       {{"debtFromBuyer", 300}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}}},
      {"return to a supplier refunded beyond its amount: the shop owes the excess",
       {},
       kCreateReturnImport,
       R"({"returnImport": {"orderId": "RI1", "warehouseCode": "TN1", "contactId": "C1", "moneyPay": 700,
           "netAmount": "500", "time": )" +
           kT + "}}",
       {"+PB t1 200 rem200 a1 Return_Import:RI1 C1 | Ghi nợ trả hàng nhập TN1"},
       0,
       0,
       {{"debtFromSeller", 200}, {"noDebtFromSeller", 1}, {"totalNoDebtFromSeller", 1}}},
      {"cancelled return made from recalls keeps its debt",
       {{"PayBooks", pay_book("DRI", 2, 300, 300, R"("referFromId": "RI1", "referFromName": "Return_Import")")}},
       kCancelReturnImport,
       R"({"returnOrder": {"orderId": "RI1", "contactId": "C1", "extraInfo": {"referId": "I1"}}})",
       {}},
      {"price change to the same amount written as text",
       {{"PayBooks", pay_book("DI", 1, 400, 400, R"("referFromId": "I1", "referFromName": "Import_Order")")}},
       kChangePriceImport,
       R"({"oldImport": {"orderId": "I1", "contactId": "C1", "netAmount": 1000, "moneyPay": 600},
           "body": {"netAmount": "1000"}})",
       {}},
  };
  return all;
}

}  // namespace mirel::test

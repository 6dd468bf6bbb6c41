/*
 * Supplies two tables of listener test cases: one for rentals, returns, cashbacks and merged
 * pre-orders, the other for debt payments, debts entered by hand and debt clearing. Each case may
 * seed rows, then sends one event with a JSON payload and states the rows, money moves and counter
 * moves expected from it. The payloads are glued together from the shared fragments, with local
 * helpers for the rental payloads that several cases need. Both tables are built on the first call
 * and handed out by reference.
 */
#include "listener_cases.hpp"
#include "modules/events/money.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"

namespace mirel::test {

using namespace cases;

namespace {

// The sign of need_return gives the direction, and what is not paid at once becomes a debt. With
// (100, 300) the shop owes 300 back and pays 100, which leaves a type 1 debt of 200 and cash at
// -100. With (50, -200) the customer owes 200 and pays 50, which leaves a type 2 debt of 150 and
// cash at +50. With (0, 0) nothing is written.
std::string completion(int money_complete, int need_return) {
  // The brace right after kRental closes the order, which that constant leaves open.
  return R"({"order": )" + kRental + R"(}, "moneyComplete": )" + std::to_string(money_complete) +
         R"(, "needReturnMoney": )" + std::to_string(need_return) + R"(, "typeOfMoneyId": )" + kCashId +
         R"(, "time": )" + kTNext + R"(, "employeeId": "E1"})";
}

// money_pay is JSON text and not a number, so that a case can also send a quoted word. "200"
// covers the whole 200 needed: the debt drops to rem0 and cash to -200. The word "abc" counts as
// 0: a type 11 row of 0 with the partial note is written, but no cash entry, and the debt stays as
// it was.
std::string cashback(const std::string& money_pay, int status) {
  // Two more fields go into the order before its brace closes. The order's own moneyPay is 0; the
  // amount handed back is the outer moneyPay.
  return R"({"order": )" + kRental + R"(, "statusOfOrder": )" + std::to_string(status) +
         R"(, "moneyPay": 0, "netAmount": 200}, "payBook": true, "moneyPay": )" + money_pay +
         R"(, "moneyNeedPay": 200, "typeOfMoneyId": )" + kCashId + R"(, "time": )" + kTNext + R"(, "employeeId": "E1"})";
}

}  // namespace

// Several cases turn on one detail. A null first deposit key is skipped in favour of the next, but
// the text "abc" is taken as found, so the 5 behind it is not used and nothing is written.
// Cancelling a rental ends its debt with rem0 and a0, while paying the debt off leaves a1. A
// return paid 500000 for 450000 leaves a type 2 debt of 50000. In the merge, M3 stays untouched
// because PRE3 is not in the list, and the missing note of M1 turns into the word "null".
const std::vector<ListenerCase>& rental_listener_cases() {
  // Entries are filled by position, so a case that lists counter moves must write out both
  // balances before them, even when they are 0. In the expected rows, a CB amount has no sign
  // because its type gives the direction, while the SL amount is negative for money going out.
  static const std::vector<ListenerCase> all = {
      {"booking whose first deposit key is null takes the next",
       {},
       kCreateRentOrder,
       R"({"order": )" + kRental + R"(, "orderType": 2, "createdAt": )" + kT +
           R"(, "extraInfo": {"moneyCreate": null, "depositHoldDate": 200000}, "typeOfMoneyId": )" + kCashId + "}}",
       {"+CB t1 200000 cash sale Rent_Order:RT1 | Cọc giữ ngày đơn thuê CT-1 của Nguyễn Văn An",
        "+SL Create_Rent_Order 200000 cash"},
       200000},
      {"booking whose deposit is text that is no number",
       {},
       kCreateRentOrder,
       R"({"order": )" + kRental + R"(, "orderType": 2, "extraInfo": {"moneyCreate": "abc", "depositHoldDate": 5},
           "typeOfMoneyId": )" +
           kCashId + "}}",
       {}},
      {"rental completed giving back part of the deposit",
       {},
       kProcessCompleteRentOrder,
       completion(100, 300),
       {"+PB t1 200 rem200 a1 Rent_Order:RT1 C1 | Chưa trả lại tiền cọc cho đơn cho thuê CT-1 của Nguyễn Văn An",
        "+CB t2 100 cash repay Rent_Order:RT1 | Trả lại tiền cọc đơn thuê CT-1 của Nguyễn Văn An",
        "+SL Process_Complete_Rent_Order -100 cash"},
       -100,
       0,
       {{"debtFromSeller", 200}, {"noDebtFromSeller", 1}, {"totalNoDebtFromSeller", 1}}},
      {"rental completed with money still owed by the customer",
       {},
       kProcessCompleteRentOrder,
       completion(50, -200),
       {"+PB t2 150 rem150 a1 Rent_Order:RT1 C1 | Ghi nợ cho đơn cho thuê CT-1 của Nguyễn Văn An",
        "+CB t1 50 cash sale Rent_Order:RT1 | Thu tiền khi hoàn thành đơn thuê CT-1",
        "+SL Process_Complete_Rent_Order 50 cash"},
       50,
       0,
       {{"debtFromBuyer", 150}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}}},
      {"rental settled with nothing moving", {}, kProcessCompleteRentOrder, completion(0, 0), {}},
      {"rental cancelled without refund still retires its debt",
       {{"PayBooks", kRentDebt}},
       kProcessCancelRentOrder,
       R"({"order": )" + kRental +
           R"(}, "contactId": "C1", "moneyCancel": 200, "contextData": {"skipRefundOnCancel": true},
           "typeOfMoneyId": )" +
           kCashId + R"(, "time": )" + kTNext + "}",
       {"~DRT PB t1 200 rem0 a0 Rent_Order:RT1 C1 | Chưa trả lại tiền cọc cho đơn cho thuê CT-1 của Nguyễn Văn "
        "An(Hết nợ do đã hủy đơn hàng)"},
       0,
       0,
       {{"debtFromSeller", -200}, {"noDebtFromSeller", -1}, {"totalNoDebtFromSeller", -1}}},
      {"return paid out beyond its amount",
       {},
       kCreateReturnOrder,
       R"({"returnOrder": {"orderId": "R1", "orderCode": "TH1", "contactId": "C1", "moneyPay": 500000,
           "netAmount": 450000, "time": )" +
           kT + R"(, "typeOfMoneyId": )" + kCashId + R"(, "employeeId": "E1"}})",
       {"+PB t2 50000 rem50000 a1 Return_Order:R1 C1 | Khách chưa trả lại tiền thừa cho đơn trả hàng TH1",
        "+CB t2 500000 cash return Return_Order:R1 | Thanh toán đơn trả hàng TH1 của Nguyễn Văn An",
        "+SL Create_Return_Order -500000 cash"},
       -500000,
       0,
       {{"debtFromBuyer", 50000}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}}},
      {"deposit handed back in full on a returned rental",
       {{"PayBooks", kRentDebt}},
       kCashbackCreate,
       cashback("200", 5),
       {"~DRT PB t1 200 rem0 a1 Rent_Order:RT1 C1 | Chưa trả lại tiền cọc cho đơn cho thuê CT-1 của Nguyễn Văn An",
        "+PB t11 200 remnull a1 Rent_Order:RT1 C1 | Hoàn tiền cọc cho đơn CT-1",
        "+CB t2 200 cash repay Rent_Order:RT1 | Hoàn tiền cọc đơn hàng CT-1 của Nguyễn Văn An",
        "+SL Pay_Order -200 cash"},
       -200,
       0,
       {{"debtFromSeller", -200}, {"noDebtFromSeller", -1}, {"totalNoDebtFromSeller", -1}}},
      {"cashback of an amount that is no number",
       {{"PayBooks", kRentDebt}},
       kCashbackCreate,
       cashback(R"("abc")", 4),
       {"+PB t11 0 remnull a1 Rent_Order:RT1 C1 | Hoàn tiền cọc 1 phần cho đơn CT-1"}},
      {"pre-orders merged: their receipts follow the new order",
       {{"CashBooks", cash_book("M1", 1, 300, R"("referFromId": "PRE1", "referFromName": "Sell_Order",
                                                 "classifyId": "6ef12397-0278-52f5-9e08-c12eb8086068")")},
        {"CashBooks",
         cash_book("M2", 1, 200, R"("referFromId": "PRE2", "referFromName": "Sell_Order", "note": "Cọc")")},
        {"CashBooks", cash_book("M3", 1, 100, R"("referFromId": "PRE3", "referFromName": "Sell_Order")")}},
       kMergePreOrder,
       R"({"order": {"orderId": "NEW", "orderCode": "HD9"}, "listOrders": [{"orderId": "PRE1"}, {"orderId": "PRE2"}]})",
       {"~M1 CB t1 300 cash sale Sell_Order:NEW | null\nthanh toán chuyển vào đơn gộp HD9",
        "~M2 CB t1 200 cash - Sell_Order:NEW | Cọc\nthanh toán chuyển vào đơn gộp HD9"}},
  };
  return all;
}

// Type 22 is money received, type 11 money paid out. The 150 received raises cash by 150, lowers
// debtFromBuyer by 150 and takes 2 off the debt counts, as countCompleted says. The payment of 0
// to an unknown contact still writes its cash-book and SL rows, with "undefined" as the name.
const std::vector<ListenerCase>& pay_book_listener_cases() {
  // An explicit false in writeCashBook holds back the cash entry; null or a missing key does not.
  // The debt counters move either way. A type 1 debt brings money in (borrowed, +800) and type 2
  // sends it out (lent, -800). Clearing takes the same 70 off both sides, with a separate count
  // for each, and undoing it with empty maps puts the amounts back but no counts.
  static const std::vector<ListenerCase> all = {
      {"payment received settling two debts",
       {},
       kPayPayBookV2,
       R"({"type": 22, "amount": 150, "countCompleted": 2, "contactId": "C1", "payId": "PAY1", "note": "tiền mặt",
           "typeOfMoneyId": )" +
           kCashId + R"(, "time": )" + kT + R"(, "employeeId": "E1"})",
       {"+CB t1 150 cash recover PayBook:PAY1 | Nguyễn Văn An trả nợ (tiền mặt)", "+SL Pay_PayBookV2 150 cash"},
       150,
       0,
       {{"debtFromBuyer", -150}, {"noDebtFromBuyer", -2}, {"totalNoDebtFromBuyer", -2}}},
      {"payment made to a contact that is not found",
       {},
       kPayPayBookV2,
       R"({"type": 11, "amount": 0, "countCompleted": 0, "contactId": "X", "payId": "PAY2", "note": "",
           "typeOfMoneyId": )" +
           kBankId + R"(, "time": )" + kT + R"(, "employeeId": "E1"})",
       {"+CB t2 0 bank repay PayBook:PAY2 | Trả nợ cho undefined", "+SL Pay_PayBookV2 0 bank"}},
      {"debt entered by hand without a cash entry",
       {},
       kCreatePayBook,
       R"({"writeCashBook": false, "employeeId": "E1", "payBook": )" +
           pay_book("NEWD", 2, 1000, 1000, R"("typeOfMoneyId": )" + kCashId) + "}",
       {},
       0,
       0,
       {{"debtFromBuyer", 1000}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}}},
      {"money borrowed from a contact",
       {},
       kCreatePayBook,
       R"({"writeCashBook": null, "employeeId": "E1", "customer": {"fullName": "Bà Ba"}, "payBook": )" +
           pay_book("NEWD", 1, 800, 800, R"("typeOfMoneyId": )" + kCashId + R"(, "note": "mua hàng")") + "}",
       {"+CB t1 800 cash borrow PayBook:NEWD | Mượn nợ từ Bà Ba (mua hàng)", "+SL Create_PayBook 800 cash"},
       800,
       0,
       {{"debtFromSeller", 800}, {"noDebtFromSeller", 1}, {"totalNoDebtFromSeller", 1}}},
      {"money lent to a contact",
       {},
       kCreatePayBook,
       R"({"employeeId": "E1", "customer": {"fullName": "Bà Ba"}, "payBook": )" +
           pay_book("NEWD", 2, 800, 800, R"("typeOfMoneyId": )" + kCashId) + "}",
       {"+CB t2 800 cash lend PayBook:NEWD | Cho Bà Ba nợ", "+SL Create_PayBook -800 cash"},
       -800,
       0,
       {{"debtFromBuyer", 800}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}}},
      {"debts of both sides cleared",
       {},
       kClearingDebt,
       R"({"totalAmount": 70, "countFromSellerCompleted": 1, "countFromBuyerCompleted": 2})",
       {},
       0,
       0,
       {{"debtFromBuyer", -70}, {"debtFromSeller", -70}, {"noDebtFromSeller", -1}, {"noDebtFromBuyer", -2}}},
      {"clearing undone with empty maps",
       {},
       kCancelClearingDebt,
       R"({"amount": 70, "mapSellerAmount": {}, "mapBuyerAmount": {}, "mapPayBooks": {}})",
       {},
       0,
       0,
       {{"debtFromBuyer", 70}, {"debtFromSeller", 70}}},
  };
  return all;
}

}  // namespace mirel::test

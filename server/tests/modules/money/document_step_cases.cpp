/*
 * Supplies a table of event cases: the rows stored beforehand, the event sent with its JSON
 * payload, and what must differ afterwards. Expected changes are text lines, "+" for a new row,
 * "~" with an id for a rewritten one and "-" with an id for a removed one, where PB and CB stand
 * for PayBooks and CashBooks. After them come the movement of cash, that of the bank, the deltas
 * of the summary counters and the logged text. Three builders group the cases by kind of document,
 * and document_step_cases() joins them into one list, built once and shared.
 */
#include "document_step_cases.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/money.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"

namespace mirel::test {

using namespace cases;

namespace {

// A PB line gives type, amount, remain, aliveStatus, referring document and note; "remnull" is a
// row without a remain and "-" a row without a document. A CB line has cash or bank in place of
// remain and aliveStatus. Fields left out at the end of a case take their defaults. The offset
// case shows why an empty list matters: the same sale wrote two rows in the case before, and with
// posDebtOffsetHandled set it must write none.
std::vector<EventCase> sale_cases() {
  // Cancelling: 70000 was paid and 50000 is given back, so a type 1 entry of 20000 appears while
  // the closed debt takes 30000 off debtFromBuyer. In the smaller sale the counter drops by D's
  // remain of 20000, not its amount of 30000. The split cuts receipt RC from 300 to 100 for N1 and
  // adds 200 for N2, so cash moves by 0, and the type 2 voucher PV of the same order stays as it
  // is. In the last case the 300 fits the receipt but the time doesn't, so no row may change and
  // the error is only logged.
  return {
      {"sale created completed and partly paid",
       {},
       kCreateSellOrder,
       R"({"order": )" + sale(70000, 100000, 5) + "}",
       {"+PB t2 30000 rem30000 a1 Sell_Order:O1 | Ghi nợ cho đơn HD1",
        "+CB t1 70000 cash Sell_Order:O1 | Thanh toán một phần đơn hàng HD1 của Nguyễn Văn An"},
       70000,
       0,
       {{"debtFromBuyer", 30000}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}}},
      {"sale whose counter offset the order route booked",
       {},
       kCreateSellOrder,
       R"({"order": )" + sale(70000, 100000, 5) + R"(, "contextData": {"posDebtOffsetHandled": true}})",
       {}},
      {"sale debt paid in full",
       {{"PayBooks", kSaleDebt}},
       kPayOrder,
       R"({"orderName": "Sell_Order", "order": )" + sale(70000, 100000, 5) + R"(, "payBook": )" + kSaleDebt +
           R"(, "moneyPay": 30000, "moneyNeedPay": 30000, "typeOfMoneyId": )" + kCashId + R"(, "time": )" + kTNext +
           R"(, "employeeId": "E1"})",
       {"~D PB t2 30000 rem0 a1 Sell_Order:O1 | Ghi nợ cho đơn HD1",
        "+PB t22 30000 remnull a1 Sell_Order:O1 | Trả hết nợ cho đơn HD1",
        "+CB t1 30000 cash Sell_Order:O1 | Thanh toán đơn hàng HD1 của Nguyễn Văn An"},
       30000,
       0,
       {{"debtFromBuyer", -30000}, {"noDebtFromBuyer", -1}, {"totalNoDebtFromBuyer", -1}}},
      {"completed sale cancelled with part of the money given back",
       {{"PayBooks", kSaleDebt}},
       kChangeStatusSellOrder,
       R"({"order": )" + sale(70000, 100000, 6) + R"(, "oldStatus": 5, "newStatus": 6, "moneyPay": 50000,
           "typeOfMoneyId": )" +
           kCashId + R"(, "time": )" + kTNext + R"(, "employeeId": "E1", "contactId": "C1"})",
       {"~D PB t2 30000 rem0 a0 Sell_Order:O1 | Ghi nợ cho đơn HD1(Hết nợ do đã hủy đơn hàng)",
        "+PB t1 20000 rem20000 a1 - | Chưa trả lại tiền cho khách khi hủy đơn bán hàng HD1",
        "+CB t2 50000 cash - | Hoàn tiền khi hủy đơn hàng HD1"},
       -50000,
       0,
       {{"debtFromBuyer", -30000},
        {"noDebtFromBuyer", -1},
        {"totalNoDebtFromBuyer", -1},
        {"debtFromSeller", 20000},
        {"noDebtFromSeller", 1},
        {"totalNoDebtFromSeller", 1}}},
      {"completed sale made smaller than what was paid",
       {{"PayBooks", pay_book("D", 2, 30000, 20000,
                              R"("paid": 10000, "referFromId": "O1", "referFromName": "Sell_Order",
                                 "note": "Ghi nợ cho đơn HD1")")},
        {"PayBooks", pay_book("P", 22, 10000, 0, R"("payForIds": ["D"], "mapAmount": {"D": 10000}, "note": "Trả")")}},
       kUpdateSellOrder,
       R"({"oldOrder": )" + sale(80000, 100000, 5) +
           R"(, "newOrder": {"orderId": "O1", "orderCode": "HD1", "contactId": "C1", "netAmount": 60000,
               "moneyPay": 80000, "statusOfOrder": 5}, "changedData": {"netAmount": 60000},
             "refundData": {"moneyPay": 20000, "typeOfMoneyId": )" +
           kCashId + R"(}, "time": )" + kTNext + R"(, "employeeId": "E1"})",
       {"~D PB t2 30000 rem0 a0 Sell_Order:O1 | Ghi nợ cho đơn HD1(Hết nợ do đã cập nhật đơn hàng)",
        "~P PB t22 10000 rem0 a0 - | Trả(Hết nợ do đã cập nhật đơn hàng)",
        "+PB t1 20000 rem20000 a1 Sell_Order:O1 | Bạn chưa trả lại tiền thừa cho đơn HD1",
        "+CB t2 20000 cash - | Hoàn tiền thừa đã trả khi cập nhật đơn hàng HD1"},
       -20000,
       0,
       {{"debtFromBuyer", -20000},
        {"noDebtFromBuyer", -1},
        {"totalNoDebtFromBuyer", -1},
        {"debtFromSeller", 20000},
        {"noDebtFromSeller", 1},
        {"totalNoDebtFromSeller", 1}}},
      {"pre-order receipt shared out between the split orders",
       {{"CashBooks", cash_book("RC", 1, 300, R"("referFromId": "PRE", "referFromName": "Sell_Order",
             "classifyId": "6ef12397-0278-52f5-9e08-c12eb8086068", "employeeId": "E1", "note": "Thu trước")")},
        {"CashBooks", cash_book("PV", 2, 50, R"("referFromId": "PRE", "referFromName": "Sell_Order", "note": "Chi")")}},
       kSplitPreOrder,
       R"({"order": {"orderId": "PRE", "orderCode": "HD9"}, "order1": {"orderId": "N1"}, "order2": {"orderId": "N2"},
           "arrayPay1Info": [{"amount": 100, "typeOfMoneyId": )" +
           kCashId + R"(, "time": )" + kT + R"(}],
           "arrayPay2Info": [{"amount": 200, "typeOfMoneyId": )" +
           kCashId + R"(, "time": "2024-04-10 07:00:00"}]})",
       {"~RC CB t1 100 cash Sell_Order:N1 | Chuyển khoản thu từ đơn HD9 vào đơn được tách",
        "+CB t1 200 cash Sell_Order:N2 | Chuyển khoản thu từ đơn HD9 vào đơn được tách"}},
      {"split whose payment misses the receipt's time by a millisecond",
       {{"CashBooks", cash_book("RC", 1, 300, R"("referFromId": "PRE", "referFromName": "Sell_Order")")}},
       kSplitPreOrder,
       R"({"order": {"orderId": "PRE"}, "order1": {"orderId": "N1"},
           "arrayPay1Info": [{"amount": 300, "typeOfMoneyId": )" +
           kCashId + R"(, "time": 1712707200001}]})",
       {},
       0,
       0,
       {},
       "Listener money/CashBook lỗi: INVALID_DATA: Khoản thanh toán và phiếu thu của đơn không khớp. Vui lòng kiểm "
       "tra trước khi tách đơn.\n"},
  };
}

// Payloads are glued together from JSON text, so braces matter: kImport stops before its closing
// brace, which lets a case add fields such as status and then close the object itself, while
// kReturn is already complete. kCashId, kBankId, kT and kTNext bring their own quotes and must not
// be quoted again. A debt on a return or an import has type 1 and moves the FromSeller counters;
// money the other side still has to give back has type 2 and moves the FromBuyer ones.
std::vector<EventCase> return_and_import_cases() {
  // Smaller import: 1000 paid against a new 700 leaves 300, of which 200 comes back, so 100 stays
  // open as type 2. New price: DI is deleted and its share of 200 leaves P11, which falls from 500
  // to 300. Voucher W follows to 300, which puts 200 back into cash. The new debt is 900 - 300 =
  // 600; against the 500 that remained on DI, debtFromSeller rises by 100, and the counts stay
  // because one open debt replaces another.
  return {
      {"return paid back in part",
       {},
       kCreateReturnOrder,
       R"({"returnOrder": )" + kReturn + "}",
       {"+PB t1 30000 rem30000 a1 Return_Order:R1 | Ghi nợ cho đơn trả hàng TH1",
        "+CB t2 50000 cash Return_Order:R1 | Thanh toán một phần đơn trả hàng TH1 của Nguyễn Văn An"},
       -50000,
       0,
       {{"debtFromSeller", 30000}, {"noDebtFromSeller", 1}, {"totalNoDebtFromSeller", 1}}},
      {"return cancelled, the customer giving part of the money back",
       {{"PayBooks", pay_book("DR", 1, 30000, 30000, R"("referFromId": "R1", "referFromName": "Return_Order",
                                                       "note": "Ghi nợ cho đơn trả hàng TH1")")}},
       kCancelReturnOrder,
       R"({"returnOrder": )" + kReturn + R"(, "moneyPay": 20000, "typeOfMoneyId": )" + kCashId + R"(, "time": )" + kTNext +
           R"(, "employeeId": "E1"})",
       {"~DR PB t1 30000 rem0 a0 Return_Order:R1 | Ghi nợ cho đơn trả hàng TH1(Hết nợ do đã hủy đơn trả hàng)",
        "+PB t2 30000 rem30000 a1 - | Khách hàng chưa hoàn lại tiền khi hủy đơn trả hàng TH1",
        "+CB t1 20000 cash - | Khách gửi lại tiền khi hủy đơn trả hàng TH1"},
       20000,
       0,
       {{"debtFromSeller", -30000},
        {"noDebtFromSeller", -1},
        {"totalNoDebtFromSeller", -1},
        {"debtFromBuyer", 30000},
        {"noDebtFromBuyer", 1},
        {"totalNoDebtFromBuyer", 1}}},
      {"import order created with a prepayment from the bank",
       {},
       kCreateImportOrder,
       R"({"importOrder": )" + kImport + R"(, "status": 2, "typeOfMoneyId": )" + kBankId + "}}",
       {"+CB t2 600 bank Import_Order:I1 | Thanh toán trước một phần cho đơn nhập hàng NH1 của Nguyễn Văn An"},
       0,
       -600},
      {"import order received with a further payment",
       {},
       kChangeStatusImportOrder,
       R"({"importOrder": )" + kImport + R"(, "status": 1}, "oldStatus": 2, "newStatus": 1, "moneyPay": 100,
           "typeOfMoneyId": )" +
           kCashId + R"(, "time": )" + kTNext + R"(, "employeeId": "E1"})",
       {"+PB t1 300 rem300 a1 Import_Order:I1 | Ghi nợ cho đơn nhập hàng NH1 từ Nguyễn Văn An",
        "+CB t2 100 cash Import_Order:I1 | Thanh toán một phần đơn nhập hàng NH1 của Nguyễn Văn An"},
       -100,
       0,
       {{"debtFromSeller", 300}, {"noDebtFromSeller", 1}, {"totalNoDebtFromSeller", 1}}},
      {"import order made smaller than what was paid",
       {},
       kUpdateImportOrder,
       R"({"oldImportOrder": {"orderId": "I1", "warehouseCode": "NH1", "contactId": "C1", "moneyPay": 1000},
           "newImportOrder": {"orderId": "I1", "contactId": "C1", "netAmount": 700},
           "refundData": {"moneyPay": 200, "typeOfMoneyId": )" +
           kCashId + R"(}, "employeeId": "E1"})",
       {"+PB t2 100 rem100 a1 - | Nhà cung cấp chưa hoàn lại tiền trả trước khi cập nhật đơn nhập hàng NH1",
        "+CB t1 200 cash - | Nhà cung cấp hoàn tiền thừa đã trả khi cập nhật đơn nhập hàng NH1"},
       200,
       0,
       {{"debtFromBuyer", 100}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}}},
      {"new price of an import order whose debt a payment had partly paid",
       {{"PayBooks", pay_book("DI", 1, 700, 500, R"("paid": 200, "referFromId": "I1", "referFromName": "Import_Order",
                                                   "note": "Ghi nợ cho đơn nhập hàng NH1")")},
        {"PayBooks", pay_book("P11", 11, 500, 0, R"("payForIds": ["DI", "DX"], "mapAmount": {"DI": 200, "DX": 300},
                                                    "note": "Trả NCC")")},
        {"CashBooks", cash_book("W", 2, 500, R"("referFromId": "P11", "referFromName": "PayBook",
                                                "note": "Trả nợ cho Nguyễn Văn An")")}},
       kChangePriceImport,
       R"({"oldImport": {"orderId": "I1", "contactId": "C1", "netAmount": 1000, "moneyPay": 300,
                         "warehouseCode": "NH1", "changeStatusTime": )" +
           kT + R"(, "employeeId": "E1"},
           "body": {"netAmount": 900}, "contextData": {"employeeId": "E1"}})",
       {"-DI", "~P11 PB t11 300 rem0 a1 - | Trả NCC",
        "+PB t1 600 rem600 a1 Import_Order:I1 | Ghi nợ cho đơn nhập hàng NH1 từ Nguyễn Văn An",
        "~W CB t2 300 cash PayBook:P11 | Trả nợ cho Nguyễn Văn An"},
       200,
       0,
       {{"debtFromSeller", 100}}},
      {"import return not refunded",
       {},
       kCreateReturnImport,
       R"({"returnImport": {"orderId": "RI1", "warehouseCode": "TN1", "contactId": "C1", "moneyPay": 0,
                            "netAmount": 400, "time": )" +
           kT + "}}",
       {"+PB t2 400 rem400 a1 Return_Import:RI1 | Ghi nợ trả hàng nhập TN1"},
       0,
       0,
       {{"debtFromBuyer", 400}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}}},
  };
}

// kRental is left open like kImport, so the case closes the order object. In the last three cases
// the pay book entry exists only in the payload and just the cash rows are stored. They therefore
// expect CB lines alone, along with the counter deltas that follow from the payload. The
// listPayInfo of the deletion has the same shape as the one delete_document_pay_book returns:
// payId, type and the share removed.
std::vector<EventCase> rent_and_pay_book_cases() {
  // Completion: 500 to return minus 300 handed over leaves a debt of 200. Cash-back settles that
  // debt with a type 11 payment but writes no cash row, so both money movements are 0. Deleting D5
  // removes its outgoing voucher of 500000 and cuts receipt WP by the share of 200000, so cash
  // moves by 500000 - 200000 = 300000. Undoing PX gives 100 back to DA, whose remain was 0; the
  // debt is open again, so the counts rise by 1 as well as the sum.
  return {
      {"booking with a deposit held",
       {},
       kCreateRentOrder,
       R"({"order": )" + kRental + R"(, "orderType": 2, "extraInfo": {"depositHoldDate": 500},
           "typeOfMoneyId": )" +
           kBankId + R"(, "createdAt": )" + kT + "}}",
       {"+CB t1 500 bank Rent_Order:RT1 | Cọc giữ ngày đơn thuê CT-1 của Nguyễn Văn An"},
       0,
       500},
      {"rental completed, part of the deposit still to give back",
       {},
       kProcessCompleteRentOrder,
       R"({"order": )" + kRental + R"(}, "moneyComplete": 300, "needReturnMoney": 500, "typeOfMoneyId": )" + kCashId +
           R"(, "time": )" + kTNext + "}",
       {"+PB t1 200 rem200 a1 Rent_Order:RT1 | Chưa trả lại tiền cọc cho đơn cho thuê CT-1 của Nguyễn Văn An",
        "+CB t2 300 cash Rent_Order:RT1 | Trả lại tiền cọc đơn thuê CT-1 của Nguyễn Văn An"},
       -300,
       0,
       {{"debtFromSeller", 200}, {"noDebtFromSeller", 1}, {"totalNoDebtFromSeller", 1}}},
      {"deposit given back as cash-back",
       {{"PayBooks", kRentDebt}},
       kCashbackCreate,
       R"({"order": )" + kRental + R"(, "statusOfOrder": 5}, "payBook": )" + kRentDebt +
           R"(, "moneyPay": 200, "moneyNeedPay": 200, "typeOfMoneyId": )" + kCashId + R"(, "time": )" + kTNext + "}",
       {"~DRT PB t1 200 rem0 a1 Rent_Order:RT1 | Chưa trả lại tiền cọc cho đơn cho thuê CT-1 của Nguyễn Văn An",
        "+PB t11 200 remnull a1 Rent_Order:RT1 | Hoàn tiền cọc cho đơn CT-1"},
       0,
       0,
       {{"debtFromSeller", -200}, {"noDebtFromSeller", -1}, {"totalNoDebtFromSeller", -1}}},
      {"rental cancelled with a refund",
       {{"PayBooks", kRentDebt}},
       kProcessCancelRentOrder,
       R"({"order": )" + kRental + R"(}, "contactId": "C1", "moneyCancel": 100, "typeOfMoneyId": )" + kCashId +
           R"(, "time": )" + kTNext + "}",
       {"~DRT PB t1 200 rem0 a0 Rent_Order:RT1 | Chưa trả lại tiền cọc cho đơn cho thuê CT-1 của Nguyễn Văn "
        "An(Hết nợ do đã hủy đơn hàng)",
        "+CB t2 100 cash Rent_Order:RT1 | Hoàn tiền khi hủy đơn thuê CT-1"},
       -100,
       0,
       {{"debtFromSeller", -200}, {"noDebtFromSeller", -1}, {"totalNoDebtFromSeller", -1}}},
      {"borrowed debt edited, its receipt follows",
       {{"CashBooks", cash_book("WB", 1, 500000, R"("referFromId": "B1", "referFromName": "PayBook",
             "classifyId": "6ef12397-0278-52f5-9e08-c12eb8086068", "note": "Mượn nợ từ Nguyễn Văn An")")}},
       kUpdatePayBook,
       R"({"payBook": )" + pay_book("B1", 1, 500000, 500000, R"("contactName": "Nguyễn Văn An")") +
           R"(, "body": {"amount": 400000, "note": "tiền mặt"}, "contextData": {"employeeId": "E1"}})",
       {"~WB CB t1 400000 cash PayBook:B1 | Mượn nợ từ Nguyễn Văn An (tiền mặt)"},
       -100000,
       0,
       {{"debtFromSeller", -100000}}},
      {"debt deleted with its payment's share",
       {{"CashBooks", cash_book("WD", 2, 500000, R"("referFromId": "D5", "referFromName": "PayBook",
                                                  "note": "Cho Nguyễn Văn An nợ")")},
        {"CashBooks", cash_book("WP", 1, 500000, R"("referFromId": "PP", "referFromName": "PayBook",
                                                  "note": "Nguyễn Văn An trả nợ")")}},
       kDeletePayBook,
       R"({"payBook": )" + pay_book("D5", 2, 500000, 500000, R"("note": "Cho vay")") +
           R"(, "listPayInfo": [{"payId": "PP", "type": 22, "amount": 200000}], "contextData": {"employeeId": "E1"}})",
       {"-WD", "~WP CB t1 300000 cash PayBook:PP | Nguyễn Văn An trả nợ"},
       300000,
       0,
       {{"debtFromBuyer", -500000}, {"noDebtFromBuyer", -1}, {"totalNoDebtFromBuyer", -1}}},
      {"payment made in the pay book undone",
       {{"CashBooks", cash_book("WX", 1, 100, R"("referFromId": "PX", "referFromName": "PayBook", "note": "x")")}},
       kCancelPayData,
       R"({"payBook": {"payBookId": "PX", "shopId": "S", "type": 22, "amount": 100, "payForIds": ["DA"],
                       "mapAmount": {"DA": 100}, "time": )" +
           kTNext + R"(}, "mapRelatePayBook": {"DA": {"remain": 0}}})",
       {"-WX"},
       -100,
       0,
       {{"debtFromBuyer", 100}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}}},
  };
}

}  // namespace

// The returned reference stays valid until the program ends, so callers may hold on to single
// cases. A new case belongs in one of the builders above.
const std::vector<EventCase>& document_step_cases() {
  // The lambda runs at the first call and not again; the language makes this initialisation safe
  // when several threads call at once.
  static const std::vector<EventCase> all = [] {
    std::vector<EventCase> out = sale_cases();
    // The builder's temporary vector lives until the loop ends, so its elements can be bound by
    // non-const reference and moved out instead of copied.
    for (auto& c : return_and_import_cases()) out.push_back(std::move(c));
    // Appended last, so a case added to this group doesn't shift the positions of the two groups
    // before it.
    for (auto& c : rent_and_pay_book_cases()) out.push_back(std::move(c));
    return out;
  }();
  return all;
}

}  // namespace mirel::test

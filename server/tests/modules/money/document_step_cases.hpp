/*
 * Builds JSON text by hand for the money-step tests and defines the record that each test case
 * fills in. The constants and helpers hold raw JSON fragments that are spliced together, so quotes
 * and braces are shared out between them and the code that uses them. A case names the rows to
 * seed, one event with its payload, and the rows, balances, counter moves and log expected
 * afterwards.
 */
#pragma once
// The event table of the document steps test: hand-made rows, the event and
// its payload, and what the money steps leave.
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>


namespace mirel::test {

struct Given {
  const char* table;
  std::string row;
};

// Filled by position. The fields with defaults may be left off, and the case then expects zero
// balances, no counter moved and an empty log.
struct EventCase {
  const char* what;
  std::vector<Given> given;
  std::string_view event;
  std::string payload;
  std::vector<std::string> rows;                // "+" new, "~id" changed, "-id" deleted (any order)
  double cash = 0, bank = 0;                    // balances after (both start at 0)
  // Signed change per counter, non-zero ones only: a counter listed with 0 would fail the
  // comparison.
  std::map<std::string, double> counters = {};  // shop debt counters moved
  std::string log = {};
};

namespace cases {

// The JSON quotes are part of this string and of the next three, so they are spliced in as values
// without quoting them again.
inline const std::string kT = R"("2024-04-10T00:00:00.000Z")";
inline const std::string kTNext = R"("2024-04-11T00:00:00.000Z")";
inline const std::string kCashId = R"("5be899f0-d00b-5992-8d6e-0f4da70c5d86")";
inline const std::string kBankId = R"("c434b087-7990-5654-af4e-16fbb81eb84e")";

inline std::string sale(int money_pay, int net, int status) {
  return R"({"orderId": "O1", "orderCode": "HD1", "contactId": "C1", "netAmount": )" + std::to_string(net) +
         R"(, "moneyPay": )" + std::to_string(money_pay) + R"(, "statusOfOrder": )" + std::to_string(status) +
         R"(, "time": )" + kT + R"(, "typeOfMoneyId": )" + kCashId + R"(, "employeeId": "E1"})";
}

// A pay-book row of the shop and C1.
inline std::string pay_book(const std::string& id, int type, int amount, int remain, const std::string& rest) {
  // `rest` must hold at least one field: it follows a comma, and JSON rejects a trailing comma.
  return R"({"payBookId": ")" + id + R"(", "shopId": "S", "contactId": "C1", "type": )" + std::to_string(type) +
         R"(, "amount": )" + std::to_string(amount) + R"(, "remain": )" + std::to_string(remain) + R"(, "time": )" +
         kT + ", " + rest + "}";
}

// A cash-book row of the shop.
inline std::string cash_book(const std::string& id, int type, int amount, const std::string& rest) {
  return R"({"cashBookId": ")" + id + R"(", "shopId": "S", "contactId": "C1", "type": )" + std::to_string(type) +
         R"(, "amount": )" + std::to_string(amount) + R"(, "typeOfMoneyId": )" + kCashId + R"(, "time": )" + kT + ", " +
         rest + "}";
}

inline const std::string kSaleDebt = pay_book("D", 2, 30000, 30000,
                                              R"("paid": 0, "referFromId": "O1", "referFromName": "Sell_Order",
                                                 "note": "Ghi nợ cho đơn HD1")");
// Pays out 50000 of 80000, so 30000 stays unpaid.
inline const std::string kReturn =
    R"({"orderId": "R1", "orderCode": "TH1", "contactId": "C1", "moneyPay": 50000, "netAmount": 80000, "time": )" + kT +
    R"(, "typeOfMoneyId": )" + kCashId + R"(, "employeeId": "E1"})";
// Left without its closing brace, like kRental, so that a case can append fields before closing
// it.
inline const std::string kImport = R"({"orderId": "I1", "warehouseCode": "NH1", "contactId": "C1", "netAmount": 1000,
                                       "moneyPay": 600, "time": )" +
                                   kT + R"(, "employeeId": "E1")";
inline const std::string kRental = R"({"orderId": "RT1", "orderCode": "CT-1", "contactId": "C1", "employeeId": "E1")";
inline const std::string kRentDebt =
    pay_book("DRT", 1, 200, 200, R"("referFromId": "RT1", "referFromName": "Rent_Order",
                                   "note": "Chưa trả lại tiền cọc cho đơn cho thuê CT-1 của Nguyễn Văn An")");

}  // namespace cases

const std::vector<EventCase>& document_step_cases();
inline void PrintTo(const EventCase& c, std::ostream* os) { *os << c.what; }

}  // namespace mirel::test

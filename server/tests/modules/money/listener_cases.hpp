#pragma once
// The tables of the money listener test, one per group of events: hand-made
// rows, the event and its payload as the raising handlers shape it, and what
// the listener leaves in the three books, the money sources, the shift lines
// of the open shift and the shop's debt counters.
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "document_step_cases.hpp"

namespace mirel::test {

struct ListenerCase {
  const char* what;
  std::vector<Given> given;
  std::string_view event;
  std::string payload;
  // "+" new, "~id" changed, "-id" deleted rows of PayBooks (PB), CashBooks
  // (CB), DebtGoods (DG) and ShiftLines (SL); any order.
  std::vector<std::string> rows;
  double cash = 0, bank = 0;                    // balances after (both start at 0)
  std::map<std::string, double> counters = {};  // shop debt counters moved
  std::string log = {};
};

inline void PrintTo(const ListenerCase& c, std::ostream* os) { *os << c.what; }

const std::vector<ListenerCase>& sale_listener_cases();      // Pay_Order, sales, status changes
const std::vector<ListenerCase>& rental_listener_cases();    // rentals, returns, cashback, pre-orders
const std::vector<ListenerCase>& import_listener_cases();    // import orders and their returns
const std::vector<ListenerCase>& pay_book_listener_cases();  // pay-book and clearing events

}  // namespace mirel::test

#pragma once
// The activity report's timeline: the rows read for one period folded into
// entries (an order with its returns, payments, debts, receipts and goods
// debts; a movement of no order of the report as an entry of its own), then
// ordered and written as answer rows. Pure computation: runs no query.
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "modules/report/activity_entries.hpp"

namespace mirel {

struct ActivitySources {
  std::vector<Json> orders;       // SellOrders rows in SQL order, with contactName and extraInfo
  std::vector<Json> order_lines;  // SellLines rows with productName, pId and productProperties
  std::vector<Json> cash_books;
  std::vector<Json> pay_books;    // the period's pay books (and those of the filtered employee's orders)
  std::vector<Json> debt_goods;
  PayBookMap pay_book_map;        // every pay book above and those they and the cash books point to
};

// The answer rows, in timeline order. `time_type` is "time" or
// "changeStatusTime" (the orders' time); `offset_hours` the client's offset
// with the browser's sign (UTC+7 is -7).
std::vector<Json> build_activity_rows(const ActivitySources& sources, const ActivityLookups& lookups,
                                      std::string_view time_type, double offset_hours);

// The label of a pay-book type (1, 2, 11, 22, 33, 44; any other "Giao dịch
// nợ tiền").
std::string_view pay_book_type_label(const Json& type);

}  // namespace mirel

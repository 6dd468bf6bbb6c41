#pragma once
// A past sale recorded as history: the past-sales import writes each of its
// orders through record_past_sale, so an imported sale derives its figures,
// search text, status stamps and last-order record through the same steps
// as a sale made at the counter (order_insert's derive_order_figures, the
// contact's and the products' counting steps), and does nothing else: no
// payment, no stock, no books, no event.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// One line of a past sale: the product the caller found and what was sold.
struct PastSaleLine {
  const Json* product = nullptr;  // the Products row
  double price = 0;               // the unit price paid
  double quantity = 0;
  std::optional<std::string> note;
};

struct PastSale {
  std::string_view orderId;        // free: the caller looked it up
  const Json* customer = nullptr;  // the customer's Contacts row as it stands
  std::string_view time;           // the order time, canonical UTC text
  std::string_view writtenTime;    // the order time as written (trackingTime and lastOrderInfo keep it)
  std::int64_t timeMillis = 0;     // the order time in milliseconds
  std::vector<PastSaleLine> lines;
};

// Writes the lines and the SellOrders row of a completed sale paid in cash
// on paper (moneyPay = netAmount, metaInfo.importedFromExcel), with the
// figures a new sale derives, and counts it for its customer (a completed
// sale; lastOrderInfo when the order is later than the recorded one) and its
// products (noSold per line). Where a past sale departs from a counter sale,
// by its own rules: noProduct counts lines, trackingTime keeps the written
// time, typeOfMoneyIds always holds the cash type, the search text adds the
// customer's code and extra phones, and the sheet's numbers are written by
// json_number_integers_below_2_53. Checks nothing; stops at the first store
// error, leaving what it wrote to the caller's rollback. Runs under the
// caller's lock and transaction.
Status record_past_sale(DbConn& conn, const Session& session, const PastSale& sale);

}  // namespace mirel

#pragma once
// The return order a completion makes for the goods the customer hands back
// (recall items {productId, itemQuantity, price}): built, priced and stored
// through create_return_order_record. Runs on the caller's connection, under
// its lock and inside its transaction.
#include <optional>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/orders/return_record.hpp"
#include "store/db.hpp"

namespace mirel {

// Sum of itemQuantity x price over the items (unreadable numbers count 0).
double sum_recall_value(const Json& recalls);

// One return line per object item: parentLineId null, productId, the value
// as productAmount, the item's price as priceReal and itemQuantity as
// quantity (both as sent), kindOfOrder -1, note null.
std::vector<Json> build_recall_return_lines(const Json& recalls);

// The product's priceCost value, none when it has none.
std::optional<Json> read_product_price_cost(const Json* product);

struct RecallReturnInput {
  const Json& soldOrder;  // the order being completed
  const Json& recalls;
  const std::string& employeeId;
  const Json& typeOfMoneyId;
  const Json& time;  // the completion's change time
  const Json& shop;
  const Json& contact;
};

// Builds the "HT-" return order of the recalls (its amounts all the recall
// value, contact and time of the completion), prices its lines from their
// products and stores it. Refuses NOT_EXIST_PRODUCT when a recalled product
// is gone; store errors otherwise. The link back to the sold order is the
// caller's to write once the completion is done.
Result<StoredReturnOrder> store_recall_return_order(DbConn& conn, const Session& session,
                                                    const RecallReturnInput& input);

}  // namespace mirel

#pragma once
// What the counter and the import screen show beside a contact: the last
// price of each product the contact dealt in, a supplier's import orders, a
// customer's previous completed purchase and the products the customer
// bought most recently.
//
// Each is an operation of the read road: run under the database lock its
// route holds, without a transaction, and give the payload of the success
// body or the database error unchanged. Nothing is written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// Which lines give a closest price: the line table, the kinds and statuses
// that count, and the price column.
struct ClosestPriceSource {
  const char* table;
  std::vector<std::int64_t> kinds;
  FieldName status_column;
  std::vector<std::int64_t> statuses;
  FieldName price_column;
};

// Goods received or on order.
extern const ClosestPriceSource kClosestImportPrice;
// The same and the returns to the supplier already made.
extern const ClosestPriceSource kClosestImportReturnPrice;
// Completed sales and the customer returns already made.
extern const ClosestPriceSource kClosestSellReturnPrice;
// The real selling price of sales being processed or delivered.
extern const ClosestPriceSource kClosestSellPrice;

// {"mapClosestPrices": {productId: [{"quantity": 0, "price"}]}}: each
// product's price on the newest of the contact's 500 newest counted lines
// (time, then createdAt, both descending with empty values first), products
// in the order first met. No contact id, or the walk-in contact (the shop's
// own id): an empty map and no query.
Result<Json> closest_prices(DbConn& conn, const Session& session, const std::optional<std::string>& contact_id,
                            const ClosestPriceSource& source);

// GET /notify/importOrder/listImportOrderOfSupplier: {"records": the 500
// newest import orders (kind 1, every status) of the supplier, whole}.
Result<Json> list_import_orders_of_supplier(DbConn& conn, const Session& session, const std::string& contact_id);

// GET /notify/sellOrder/getPreviousTransaction: contactId (UUID), time.
struct PreviousTransactionInput {
  std::string contact_id;
  std::string time;
};
Result<PreviousTransactionInput> read_previous_transaction_query(const QueryParams& query);
// {"previousTime": the time of the contact's newest completed sale strictly
// before the time, or null}.
Result<Json> previous_transaction(DbConn& conn, const Session& session, const PreviousTransactionInput& input);

// GET /notify/sellOrder/recentBoughtProductsForOrder: contactId (UUID), limit
// (a whole number from 1 to 50; missing or empty 10).
struct RecentBoughtInput {
  std::string contact_id;
  std::int64_t limit = 10;
};
Result<RecentBoughtInput> read_recent_bought_query(const QueryParams& query);
// {"result": [{productId, lastBuyTime, classifyId, lastQuantity,
// lastPriceReal}], most recently bought first, ties by productId;
// "mapProducts": the products of those rows by id (the repair service's
// built-in product for the shop's id)}. Counted: the contact's sale lines
// (kind 1) of status 5 or 4 that name a product.
Result<Json> recent_bought_products(DbConn& conn, const Session& session, const RecentBoughtInput& input);

}  // namespace mirel

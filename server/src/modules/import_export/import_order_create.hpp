#pragma once
// Creating an import order: goods ordered from a supplier, in status 2
// (ordered, not yet received), with its lines, the payment made at once and
// its "NH" code. No stock and no cost price moves here: that happens when
// the goods are received.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// The body's form, before the database is touched: keeps its 17 accepted
// keys and checks them ("validate" at the first failure). `moneyPay` must
// be a finite amount not below 0 (kPayableMoneyPayRule). Gives the kept body with `time` in canonical form
// and without gdtInvoiceId and gdtMappings.
Result<Json> check_import_order_body(Json& body);

// Creates the order of a checked body and raises kCreateImportOrder.
// The caller holds the database lock and an open transaction and commits on
// success; a refusal ("not auth", "NOT_EXIST_CUSTOMER", "NOT_EXIST_PRODUCT",
// "PRODUCT_NOT_ACTIVE_INVENTORY", the amount codes) comes before any write.
// Gives {order}: the stored row with its `ImportLines` rows.
Result<Json> create_import_order(DbConn& conn, const Session& session, const Json& body,
                                 std::span<const EventListener> listeners = LISTENERS);

// The rows of a new order and the payload of its event.
struct NewImportOrder {
  Json order;    // the ImportOrders row read back, with `ImportLines`
  Json payload;  // {importOrder, customer, mapProducts, contextData}
};

// Writes the payment (when moneyPay > 0), the lines in body order and the
// order of a body that passed every check, under a new orderId and the next
// code. Reads nothing of the request beyond its arguments.
Result<NewImportOrder> insert_import_order_records(DbConn& conn, const Session& session, const Json& body,
                                                   const Json& lines, const Json& supplier, const Json& products);

}  // namespace mirel

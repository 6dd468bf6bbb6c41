#pragma once
// Creating a return to a supplier: goods sent back to the supplier they were
// bought from, on an import order (bounded by what its lines still have to
// return) or without one. The return writes no stock itself: its event
// carries each variant's stock and cost after the return (inventoryData)
// to the product, warehouse, money and shop-settings listeners.
#include <span>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// A checked create body.
struct ReturnImportRequest {
  Json body;              // the accepted keys as sent, time as its canonical text
  Json lines;             // the ImportLines list as sent
  std::string parent_id;  // the import order whose goods go back; empty for none
  Json supplier_value;    // the body's contactId as sent, null when absent
};

// The body's form, before the database is touched ("validate" at the first
// failure, in this order): an object; productAmount, moneyPay, netAmount and
// fee numbers or numeric texts (moneyPay not below 0); typeOfMoneyId a
// non-empty text; time present and earlier than now + 10 minutes; contactId
// and parentId texts, null or absent; ImportLines a list of at most 100
// lines of the import line shape, each with productAmount, netAmount,
// priceCost and quantity numbers or numeric texts and parentLineId a text,
// null or absent. Other keys are dropped.
Result<ReturnImportRequest> check_return_import_body(Json& body);

// Creates the return of a checked body and raises kCreateReturnImport; gives
// {returnOrder}: the stored row with its ImportLines (each with Product) and
// its Contact (debtFromBuyer grown by the unpaid rest). The caller holds the
// database lock and an open transaction and commits on success. Refusals,
// all before any write, in this order: not auth (no Shops row); with an
// import order: "NOT_EXIST_IMPORT_ORDER", "INVALID_STATUS_IMPORT_ORDER" (not
// received), "TIME_RETURN_IMPORT_INVALID" (time not strictly after its
// receipt, compared as canonical texts), "NOT_EXIST_CUSTOMER" (its supplier
// is not an active contact of the shop), then line by line INVALID_DATA (no
// returnable line of that parentLineId and productId; a quantity above the
// line's rest), "NOT_EXIST_PRODUCT"; without one: "NOT_EXIST_CUSTOMER" (the
// body's contactId), "NOT_EXIST_PRODUCT"; then
// "PRODUCT_NOT_ACTIVE_INVENTORY", the line amount checks, "NOT_MATCH_AMOUNT"
// (productAmount - fee other than netAmount, exactly) and
// "PRODUCT_OUT_OF_STOCK" (a stock-kept variant would fall below 0).
//
// A return of an import order takes the order's supplier and employee, its
// lines the body's contactId and the session's owner; its code is
// "THN{n}-" and the order's code, n one more than the order's returns still
// present, or than the highest n they carry when that code is taken; from
// n = 11 on, "THN-" and six letters. The order's returnLevel becomes 2 when
// the returned lines have nothing left, else 1. A return without an order
// carries the server's time and a "THN-" code.
Result<Json> create_return_import(DbConn& conn, const Session& session, const ReturnImportRequest& request,
                                  std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel

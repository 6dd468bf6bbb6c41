#pragma once
// Whether a return order may be cancelled, and what its cancel needs: the
// customer, the products and stock moves that take the returned goods out of
// stock again, the return's debt entry and, for a clean cancel of a return
// paid by a counter offset, the plan that undoes the offset. Reads only, on
// the caller's locked connection inside its transaction.
#include <optional>
#include <string_view>
#include <variant>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/orders/detail.hpp"
#include "modules/sell_order/pos_offset.hpp"
#include "store/db.hpp"

namespace mirel {

struct ReturnCancelCheck {
  Json customer;                                            // the Contacts row of the return (inactive ones too)
  Json products = Json::object();                           // productId -> row, the products the lines move
  Json stockChanges = Json::object();                       // keyed by classify: the goods leaving stock again
  std::optional<Json> debt;                                 // the return's newest live debt entry
  std::optional<PosDebtOffsetReversalPlan> offsetReversal;  // clean cancel of a version-1 offset only
};

using ReturnCancelOutcome = std::variant<ReturnCancelCheck, StockShortage>;

// `return_order` is load_return_order_detail's object, `time` the cancel's
// time text. Refuses, in this order: a plain cancel of a return with a live
// counter offset (INVALID_DATA); a return whose own debt another document's
// offset uses (when it took money from debt); an order that is no return
// (NOT_EXIST_ORDER); the offset reversal's own refusals (clean cancel);
// status other than 7 (INVALID_DATA); a time not after the return's
// (TIME_CHANGE_STATUS_INVALID); a missing contact (NOT_EXIST_CUSTOMER);
// products gone (NOT_EXIST_PRODUCT); a debt entry with payments from an
// active customer when no offset is undone
// (CAN_NOT_CANCEL_WHEN_EXIST_PAYBOOK_HISTORY); changed combo or ingredient
// make-up (INVALID_DATA). Stock that would fall below its floor comes back
// as the shortage. Store errors pass on.
Result<ReturnCancelOutcome> check_return_order_cancellable(DbConn& conn, std::string_view shop_id,
                                                           const Json& return_order, std::string_view time,
                                                           bool plain_cancel);

}  // namespace mirel

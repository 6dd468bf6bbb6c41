#pragma once
// POST /importOrder/order/cancel: cancels an ordered or received import
// order and, when its supplier debt carries no payment, removes its money
// books with their money-source effect.
#include <optional>
#include <span>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

struct ImportCancelBody {
  std::string order_id;
  std::optional<std::string> time;  // canonical time text, none for now
};

// orderId a non-empty text, time valid; otherwise "validate".
Result<ImportCancelBody> check_import_cancel_body(Json& raw);

// Under the caller's lock and transaction: NOT_EXIST_ORDER, the debt-offset
// guard, CAN_NOT_CANCEL_WHEN_EXIST_RETURN_ITEM,
// CAN_NOT_CANCEL_WHEN_EXIST_PAYBOOK_HISTORY, TIME_CHANGE_STATUS_INVALID,
// SAME_STATUS_ORDER, then NEW_STATUS_NOT_VALID for anything but an import in
// status 1 or 2; PRODUCT_OUT_OF_STOCK from the status change. Raises
// kChangeStatusImportOrder, then removes the books. Gives {time}.
Result<Json> cancel_import_order(DbConn& conn, const Session& session, const ImportCancelBody& body,
                                 std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel

#pragma once
// POST /importOrder/order/updateStatus: receive an ordered import order
// (2 -> 1, optionally paying the supplier) or cancel one (2 -> 3, 1 -> 3).
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

struct ImportStatusBody {
  std::string order_id;
  std::int64_t status = 0;
  double money_pay = 0;
  Json type_of_money_id;            // text or null
  std::optional<std::string> time;  // canonical time text, none for now
};

// Checks the body without the database: orderId a non-empty text, status a
// number or numeric text, typeOfMoneyId text or null, moneyPay required for
// target 2 and otherwise optional, and never negative (money paid or given
// back), time valid; all "validate". Then "MISS_TYPE_OF_MONEY_ID" when money
// is paid without a money type.
Result<ImportStatusBody> check_import_status_body(Json& raw);

// Under the caller's lock and transaction: loads the order and runs the
// order checks (NOT_EXIST_ORDER, the debt-offset guard, TIME_CHANGE_STATUS_INVALID,
// the money checks, CAN_NOT_CANCEL_WHEN_EXIST_PAYBOOK_HISTORY,
// SAME_STATUS_ORDER, NEW_STATUS_NOT_VALID for any move but 2 -> 1, 2 -> 3,
// 1 -> 3 of an import, CAN_NOT_CANCEL_WHEN_EXIST_RETURN_ITEM,
// NOT_EXIST_PRODUCT), then changes the status and raises
// kChangeStatusImportOrder. Gives {time, mapDataClassifies, orderPay}.
Result<Json> update_import_order_status(DbConn& conn, const Session& session, const ImportStatusBody& body,
                                        std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel

#pragma once
// The shop's answer to a booking that awaits confirmation (status 1):
// confirming it with its deposit (to 2) or rejecting it (to 3); and the
// removal of a rental that ended without going ahead (3 or 6). Each runs
// under the caller's lock; confirmation and deletion inside the caller's
// transaction, rejection (one UPDATE) on its own. None raises an event.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/field_rules.hpp"
#include "modules/rent_order/rent_lookup.hpp"
#include "store/db.hpp"

namespace mirel {

// The body of a confirmation (optional): a deposit not below 0 and its
// money source.
inline constexpr FieldRule kRentConfirmRules[] = {{"depositHoldDate", FieldKind::NonNegativeNumber, false, false},
                                                  {"typeOfMoneyId", FieldKind::Text, false, true}};
// The body of a deletion.
inline constexpr FieldRule kRentDeleteRules[] = {{"orderId", FieldKind::Text, true, false}};

// Moves the rental from 1 to 2. The deposit is the body's depositHoldDate
// (kept as sent), else the stored one when truthy, else 0; the source the
// body's typeOfMoneyId when truthy, else the order's. The payment summary
// starts afresh: one deposit entry when the deposit is above 0 (none
// otherwise), no pickups, no cashbacks, needReturnMoney and moneyComplete
// gone. time, changeStatusTime and trackingTime["2"] become now; the owner
// becomes the employee, the creator and the status's actor. A deposit above
// 0 gets its receipt and money-source move; a receipt that cannot be written
// is undone alone and logged ("createCashBookWhenConfirmRentOrder error"),
// the confirmation stands. Refuses NOT_EXIST_ORDER, NEW_STATUS_NOT_VALID.
// Gives {newStatus: 2, oldStatus: 1}.
Result<Json> confirm_rent_order(DbConn& conn, const Session& session, const RentOrderRequest& request);

// Moves the rental from 1 to 3, nothing else (one UPDATE). Refuses
// NOT_EXIST_ORDER, NEW_STATUS_NOT_VALID. Gives {newStatus: 3, oldStatus: 1}.
Result<Json> reject_rent_order(DbConn& conn, const Session& session, const std::string& order_id);

// Removes a rejected or cancelled rental with its lines and OrderPays rows;
// no other record is touched. Refuses NOT_EXIST_ORDER, and INVALID_DATA
// "Chỉ có thể xóa đơn đang ở trạng thái Đã hủy hoặc Đã từ chối" for any other
// status. Gives {}.
Result<Json> delete_rent_order(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel

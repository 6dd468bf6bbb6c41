#pragma once
// Reward points of one contact set by hand: PUT /contact/switchRewardPoint
// turns them off or on, PUT /contact/changeRewardPoint adds or takes away.
// Each change leaves an entry in the contact's history (historyRedeems,
// newest first). No event is raised.
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// Appends (in front) a history entry {time, employeeId, orderId null, point
// |change|, totalPoint, action "edit_point", type "reward" above 0 else
// "consume", note (default "Sửa điểm thưởng")} and sets rewardPoint to the
// balance plus the change (not floored at 0). Gives the entry. Two writes
// of one row: the caller's transaction makes them one.
Result<Json> adjust_reward_points(DbConn& conn, double change, const Json& contact, const std::string& employee_id,
                                  std::optional<std::string> note = std::nullopt);

// Body checks: contactId (UUID) with disablePoint (a boolean or its text), or
// with value (a whole number or its text).
Result<Json> check_switch_reward_point_body(Json& body);
Result<Json> check_change_reward_point_body(Json& body);

// Turns points off (balance 0, a "consume" entry for a positive balance) or
// on for the active contact. Gives {}; NOT_EXIST_CUSTOMER.
Result<Json> switch_reward_point(DbConn& conn, const Session& session, const Json& body);

// Adds `value` points to the active contact (negative takes away; the
// balance may go below 0). Gives {historyRedeem: the entry}. Refuses
// NOT_EXIST_CUSTOMER, then with INVALID_DATA the walk-in customer, a shop
// whose pointSettings.enable is off, and a contact whose points are off.
Result<Json> change_reward_point(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel

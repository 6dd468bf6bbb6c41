#pragma once
// One cashier shift with its money movements: the shift's ShiftLines summed
// per action and money source in one grouped statement, each action under
// its Vietnamese label, and the expected cash computed now. Reads only.
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The label of a ShiftLines action code (compared byte for byte); "undefined"
// for any other code.
std::string_view shift_action_label(std::string_view action);

// GET /shift/detail/{shiftId}: {"shift": the Shifts row with estimateCash the
// expected cash now (open or closed) and "actions" after its columns: label
// -> {"totalAmount", "details": [{"typeOfMoneyId", "totalAmount"}, ...]}, the
// groups in the order their labels first come when the (action,
// typeOfMoneyId) sums are sorted by action, then money source, nulls last}.
// INVALID_DATA "Ca làm việc không tồn tại" when the shop has no such shift.
// Runs under the caller's database lock; writes nothing.
Result<Json> shift_detail(DbConn& conn, const Session& session, const std::string& shift_id);

}  // namespace mirel

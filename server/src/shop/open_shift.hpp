#pragma once
// The employee's open shift: the newest Shifts row of the shop and employee
// that is not closed (a shift never closed has isClosed null).
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The shiftId of the newest open shift, as stored; null when the employee has
// no open shift. Reads that one column. The caller holds the database lock.
Result<Json> find_open_shift_id(DbConn& conn, std::string_view shop_id, std::string_view employee_id);

}  // namespace mirel

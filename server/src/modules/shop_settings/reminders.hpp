#pragma once
// Come-back reminders (table Reminders): a discount offered to customers who
// have not come for some days. Rows exist already (no route makes them);
// they are changed and read one by one. Each operation runs under the
// caller's database lock (and transaction, for the update).
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// PUT /discount/reminder/update. The check gives reminderId and the keys a
// reminder update sets (active, enableDiscount, reminderType, reminderValue,
// noDayNotVisit, noDayValid, message; any other key dropped); "validate" when
// reminderId is no text or a key breaks its rule (noDayNotVisit below 10,
// noDayValid below 1 among them).
Result<Json> check_reminder_update_body(Json& body);
// {} once the keys are set. NOT_EXIST_REMINDER when the shop has no such
// reminder; "validate" when it would then be "%" above 100 (the body's type
// and value, else the stored ones).
Result<Json> update_reminder(DbConn& conn, const Session& session, const Json& changes);

// GET /discount/reminder/{reminderId}: {"reminder": the row}; "Error from
// Server" when the shop has no such reminder.
Result<Json> read_reminder(DbConn& conn, const Session& session, const std::string& reminder_id);

}  // namespace mirel

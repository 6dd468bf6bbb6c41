#pragma once
// The shop-wide debt reminder: configRemindDebt {enabled, afterDays} of the
// shop's SettingShops row. Customers whose Contacts.remindDebtAfterDays is
// null follow it; the money books set their remindTimeDebt from it when a
// debt changes, and a change of the setting moves them at once.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The setting a PUT body asks for: {enabled, afterDays}, afterDays copied as
// sent (a number or a numeric text) when enabled, else 0. Refused with
// "validate": a body that is no object, enabled not a boolean; when enabled,
// afterDays missing, not number-like, not whole, or outside 1..3650; when
// not, afterDays present and not number-like, not whole or outside 0..3650.
Result<Json> read_remind_debt_setting(Json& body);

// PUT /settingShop/remindDebt: stores the setting (making the row when the
// shop has none), then moves the customers that follow it
// (apply_shop_debt_reminder, contact/remind.hpp: with the days when
// enabled). Both writes in the caller's transaction. Gives
// {configRemindDebt: the setting}.
Result<Json> update_remind_debt(DbConn& conn, const Session& session, const Json& setting);

// GET /settingShop/remindDebt: {configRemindDebt: {enabled: true only for a
// stored JSON true, afterDays: the stored value read as a number (0 when it
// does not read)}}.
Result<Json> get_remind_debt(DbConn& conn, const Session& session);

}  // namespace mirel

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
// shop has none), then, when enabled, rewrite_contact_debt_reminders with
// "+N days", else clears remindTimeDebt of the shop's active customers
// whose interval is null. Both writes in the caller's transaction. Gives
// {configRemindDebt: the setting}.
Result<Json> update_remind_debt(DbConn& conn, const Session& session, const Json& setting);

// GET /settingShop/remindDebt: {configRemindDebt: {enabled: true only for a
// stored JSON true, afterDays: the stored value read as a number (0 when it
// does not read)}}.
Result<Json> get_remind_debt(DbConn& conn, const Session& session);

// One UPDATE of the shop's active customers that follow the shop-wide
// interval (remindDebtAfterDays null, or 0 with no reminder time): their
// interval becomes null and remindTimeDebt lastTimePayBook moved by the
// SQLite day modifier (null without a last pay-book time). updatedAt is
// left as it was. The caller holds the lock and the transaction.
Status rewrite_contact_debt_reminders(DbConn& conn, std::string_view day_modifier, std::string_view shop_id);

}  // namespace mirel

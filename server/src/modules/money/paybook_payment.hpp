#pragma once
// POST /paybook/payV2: one payment between the shop and a contact that
// settles several of the contact's open debts, split by `mapAmount`. The
// check runs before the lock; the payment under the caller's lock and
// transaction.
#include <cstdint>
#include <span>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

// The checked body with its split: the ids of the debts paid (the keys of
// mapAmount above 0, in order) and each one's share rounded to six decimals.
struct PayV2Input {
  Json body;
  Json payForIds;
  Json mapAmount;
};

// "validate" for a failed rule or a mapAmount value that is no finite
// number (or numeric text) at least 0; INVALID_DATA when the amount and the
// sum of the shares differ (both rounded to six decimals; the message shows
// both) or when no share is above 0.
Result<PayV2Input> check_pay_v2_body(const Json& body);

// Settles the debts: NOT_EXIST_DEBT for an id that is no debt of this shop
// and contact (or a payment), NO_ACTION_PAYBOOK_DIE for a closed debt,
// INVALID_PAY_TIME for a debt on a later UTC+7 day than the payment,
// AMOUNT_INVALID for a share above the debt's remain, INVALID_DATA for debts
// of both sides. A payment earlier on the same day as a debt moves to one
// second after the latest such debt. Writes the type 11/22 payment,
// recomputes the running debt, then raises kPayPayBookV2. Gives {}.
Result<Json> pay_pay_book_v2(DbConn& conn, const Session& session, const PayV2Input& input,
                             std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel

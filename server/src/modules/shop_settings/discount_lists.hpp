#pragma once
// The shop's discount programmes read together (promotions, reminders and
// birthday offers), and the record of discount messages sent to customers
// (table DiscountMessageTrackers, one row per discount and contact). Each
// operation runs under the caller's database lock (and transaction, for the
// sent message).
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// GET /discount/listReminders: {"reminders": the shop's reminders, oldest
// createdAt first}.
Result<Json> list_reminders(DbConn& conn, const Session& session);
// GET /discount/listPromotions: {"promotions": the shop's promotions, in the
// store's order}.
Result<Json> list_promotions(DbConn& conn, const Session& session);
// GET /discount/listDiscounts: {"discounts": the promotions, then the
// reminders (oldest first), then the birthday offers, each row with "type"
// PROMOTION, REMINDER or BIRTHDAY added after its columns}.
Result<Json> list_discounts(DbConn& conn, const Session& session);

// POST /discount/sentMessage. The check gives {discountId, contactId};
// "validate" unless both are texts and discountType, when present, is
// PROMOTION, REMINDER or BIRTHDAY (it selects nothing).
Result<Json> check_sent_message_body(Json& body);
// {"result": [the tracker row, true]} when the pair is new (the row is
// made); [the row as it was, false] when it was recorded before (its
// updatedAt then moves to now). Neither id is looked up.
Result<Json> record_sent_message(DbConn& conn, const Session& session, const Json& pair);

}  // namespace mirel

#pragma once
// The money steps of a contact merged into another (kMergeContacts,
// payload {fromContact, toContact, shopId}): the merged contact's goods-debt
// and pay-book rows move to the contact that receives them, whose running
// balances are then rebuilt. The shop is the payload's shopId text, else the
// session's. Under the raising handler's lock and transaction, each step
// inside its own savepoint.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/money/money_step.hpp"
#include "store/db.hpp"

namespace mirel {

// Nothing when the merged contact has no live goods-debt entry (its retired
// ones stay too). Otherwise every one of its rows moves; when the receiving
// contact already had live entries, the chain of each product it now holds
// is recomputed from its oldest live entry (failures only logged).
Status on_merge_contacts_debt_goods(DbConn& conn, const Session& session, const Json& payload);
// Nothing when the merged contact has no live pay-book entry. Otherwise every
// one of its rows moves, both sides of the receiving contact are rebuilt
// from 0, its debtFromBuyer and debtFromSeller set from them, and its debt
// start and reminder moved. Any failure fails the step (the move included).
Status on_merge_contacts_pay_books(DbConn& conn, const Session& session, const Json& payload);

// Event -> "DebtGoods" and "PayBook" steps of a merge, for the money listener.
std::span<const MoneyStep> merge_contact_steps();

}  // namespace mirel

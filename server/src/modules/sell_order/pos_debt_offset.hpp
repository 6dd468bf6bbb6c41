#pragma once
// Whether an order still carries a live counter debt offset: an order whose
// payment was partly taken from the customer's earlier debts cannot be
// edited piecemeal, only cancelled as a whole.
#include "base/json.hpp"

namespace mirel {

// extraInfo.posDebtOffset is truthy and, when it is an object, has no truthy
// canceledAt. A truthy offset that is no object (true, a number, a text, a
// list) counts as live; an extraInfo that is no object never has one.
bool has_active_pos_debt_offset(const Json& order);

}  // namespace mirel

#pragma once
// Counter debt offsets on orders: the record version the cancel roads can
// undo. Pure.
#include "base/json.hpp"

namespace mirel {

// True when extraInfo.posDebtOffset is an object whose `version` is the JSON
// number 1 (1 or 1.0; the text "1" does not count).
bool is_pos_debt_offset_version_one(const Json& order);

}  // namespace mirel

#pragma once
// Guards that keep a contact in place while money of its orders is still
// tied to it: deletion and merge run both first.
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

// INVALID_DATA when an order of the shop for one of the contacts keeps a
// retained change (extraInfo.retainedChange) that is not cancelled.
Status ensure_no_live_retained_change(DbConn& conn, std::string_view shop_id,
                                      const std::vector<std::string>& contact_ids);

// INVALID_DATA when one of the contacts has a live debt offset of an order
// (PayBooks type 33, aliveStatus 1, with an orderId).
Status ensure_no_order_debt_offset(DbConn& conn, std::string_view shop_id, const std::vector<std::string>& contact_ids);

}  // namespace mirel

/*
 * Answers from the order's JSON alone, without the store; a missing or falsy offset is ruled out
 * before the pointer is followed, so the later tests may dereference it.
 */
#include "modules/sell_order/pos_debt_offset.hpp"

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

bool has_active_pos_debt_offset(const Json& order) {
  const Json* extra = member_of(order, "extraInfo");
  if (extra == nullptr || !extra->is_object()) return false;
  const Json* offset = member_of(*extra, "posDebtOffset");
  if (!is_json_truthy(offset)) return false;
  if (!offset->is_object()) return true;
  return !is_json_truthy(member_of(*offset, "canceledAt"));
}

}  // namespace mirel

/*
 * Tests the order's offset record step by step, so that a missing or wrongly typed extraInfo,
 * offset or version gives false instead of a failed number conversion.
 */
#include "modules/sell_order/pos_offset.hpp"

#include "text/json_fields.hpp"

namespace mirel {

bool is_pos_debt_offset_version_one(const Json& order) {
  const Json* extra = member_of(order, "extraInfo");
  const Json* offset = extra != nullptr && extra->is_object() ? member_of(*extra, "posDebtOffset") : nullptr;
  if (offset == nullptr || !offset->is_object()) return false;
  const Json* version = member_of(*offset, "version");
  return version != nullptr && version->is_number() && version->get<double>() == 1.0;
}

}  // namespace mirel

#pragma once
// Which fields an order edit really changes: the change record, keyed by the
// changed fields with the body's new values, SellLines compared line by line.
#include <span>
#include <vector>

#include "base/json.hpp"

namespace mirel {

// The change record (possibly empty); changes none of its inputs.
Json collect_order_changes(const Json& body, std::span<const Json> new_lines, const Json& stored_order,
                           std::span<const Json> stored_lines);

// Stable sort by the localComboId key text.
void sort_lines_by_combo_id(std::vector<const Json*>& lines);

}  // namespace mirel

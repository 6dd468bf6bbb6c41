#pragma once
// Small steps the sale create and update paths share over JSON records in
// memory: whether a stored order may still be edited, the kind and meta
// information a new order takes from its first line, and a few readings of
// stored orders, lines and payments. None touches the store.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// STATUS_INVALID_UPDATE for a cancelled order, or a received one when the
// shop forbids editing received orders (`received_locked`); then
// UPDATE_ORDER_HAS_RETURN when returnLevel is not 0 (NaN counts as not 0).
Status check_order_editable(const Json& stored_order, bool received_locked);

// A first line selling the shop's own id (the repair-service product) makes
// a repair order: kindOfOrder 2 and metaInfo {errorInfo, deviceName} from the
// line's JSON note. Anything else is a sale (kindOfOrder 1); a sale of a
// truthy deskId gets metaInfo {endTime: now}, else metaInfo is left alone.
void set_order_kind_and_meta_info(std::string_view shop_id, Json& order, std::span<const Json> lines);

// Payments whose time lies strictly before the limit (epoch ms); a missing
// or unreadable time counts as 0.
std::size_t count_pays_before(std::span<const Json> pays, std::int64_t limit_millis);

// The lines' quantities summed (read loosely); 0 for no lines.
double total_line_quantity(std::span<const Json> lines);

// The stored changeStatusTime, or null.
Json copy_change_status_time(const Json& stored_order);

// The deviceName scalar text of the first line's JSON-object note.
std::optional<std::string> read_repair_device_name(std::span<const Json> lines);

// The given note, else the stored note's scalar text (none for a missing,
// null, list or object note).
std::optional<std::string> note_or_stored_note(const std::optional<std::string>& note, const Json& stored_order);

}  // namespace mirel

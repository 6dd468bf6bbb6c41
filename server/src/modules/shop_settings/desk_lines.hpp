#pragma once
// The order lines of a working desk as its history sees them: which lines
// count, how two line lists differ, the lines a history entry shows, and the
// kitchen-transfer instruction that marks removed lines and is never stored.
// Everything here works on JSON in memory: no database, no lock.
//
// A desk line is an object of the desk data's `SellLines`. A line with a
// truthy `toppingRootId` is a topping of the root line whose `productId` it
// names (within the same `localComboId`); every other line is a root. A root
// with its toppings is compared as one group: by product, combo, quantity,
// note and the topping signature (each topping's product and per-unit
// `toppingValue`). A change of quantity alone is recorded as the difference,
// toppings scaled to it; any other change as the old group removed and the
// new one added, whole.
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// The lines a desk's history compares: a copy of every element of
// `data.SellLines` in order, except lines charged by the hour (a truthy
// `Product.isChargeByHour`); an element that is not an object is kept.
// "validate" when `data` is not an object or `SellLines` is not a list.
Result<std::vector<Json>> collect_desk_lines(const Json& data);

// What a change of lines added and took away, as full-info lines: copies of
// the lines with `quantity` the amount that changed and `Product` cut down to
// the eight keys a history shows.
struct DeskLineDiff {
  Json added = Json::array();
  Json removed = Json::array();
};

// Compares two lists made by collect_desk_lines (an empty old list for a new
// desk: every line is added). "validate" for a topping line with no root line
// of its combo to attach to, and for a line to be shown that is not an object
// or whose `Product` is not an object.
Result<DeskLineDiff> diff_desk_lines(const std::vector<Json>& old_lines, const std::vector<Json>& new_lines);

// The key the client names a line by in a kitchen transfer: the texts of its
// truthy `productId` and `toppingRootId` and of its non-null `localComboId`
// (empty for each one missing), joined by "::".
std::string desk_line_key(const Json& line);

// The removed lines with those listed in the new data's
// `metaInfo.fnbKitchenTransfer.removedLineKeys` marked: each carries in
// `metaInfo.fnbKitchenTransfer` the transfer's other keys and its own
// quantity. Without such a list (or with an empty one) the lines come back as
// they are.
Json mark_kitchen_transfer_lines(Json removed, const Json& new_data);

// The data as it is stored: a truthy `fnbKitchenTransfer` removed from its
// `metaInfo` and from the `metaInfo` of every line (only when `SellLines` is
// a list). Falsy instructions stay.
Json strip_kitchen_transfer(Json data);

}  // namespace mirel

#pragma once
// The goods of a completion with recall: the rent lines that need that road
// (recall carriers, reduced-value goods, goods linked to a container), and
// the recall items a customer brings back in excess ({productId,
// itemQuantity, price} plus display keys), with their worth and the lines
// of the return order that records them. Pure: no store, no clock.
#include <span>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/field_rules.hpp"

namespace mirel {

// One recall item. itemQuantity and price are required: an item without
// either has no worth, and the settlement could not be checked.
inline constexpr FieldRule kRecallItemRules[] = {{"itemQuantity", FieldKind::Number, true, false},
                                                 {"productId", FieldKind::Text, false, false},
                                                 {"productName", FieldKind::Text, false, false},
                                                 {"unit", FieldKind::Text, false, true},
                                                 {"properties", FieldKind::List, false, false},
                                                 {"ratioToBaseUnit", FieldKind::Number, false, false},
                                                 {"unitBase", FieldKind::Text, false, true},
                                                 {"price", FieldKind::Number, true, false}};

// Each item against kRecallItemRules, in order, and its itemQuantity above
// 0; "validate" at the first item that fails. The items are not changed.
Status check_recall_items(std::span<const Json> recalls);

// True when some line's Product names a recall product (recallId not null),
// or is marked hasReducedValue or linked to a container (containId).
bool has_recall_completion_lines(std::span<const Json> lines);

// Sum of itemQuantity x price over the items (read_number_or_nan: a missing
// number makes the sum NaN; checked items always have both).
double recall_items_value(std::span<const Json> recalls);

// One return line per item, in order: parentLineId null, productId (copied,
// null when missing), productAmount = itemQuantity x price, priceReal =
// price, quantity = itemQuantity (numbers by make_json_number), kindOfOrder
// -1, note null.
std::vector<Json> build_rent_recall_return_lines(std::span<const Json> recalls);

}  // namespace mirel

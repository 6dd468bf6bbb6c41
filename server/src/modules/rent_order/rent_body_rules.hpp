#pragma once
// The rules of a rent order body sent to create or update a rent order: the
// fields a client may send, each with its kind, for the body, its extraInfo
// object and its lines. Every refusal is "validate" with no message of its
// own (the future-time rule aside, which no rent field uses).
#include <span>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/field_rules.hpp"

namespace mirel {

// The 33 body rules, then orderId for an update, or typeOfMoneyId and
// clientRequestId for a creation.
std::span<const FieldRule> rent_order_body_rules(bool is_update);
// The 7 rules of extraInfo (checked, not cut down) and the 14 rules of a
// line (each line is cut down to them).
std::span<const FieldRule> rent_extra_info_rules();
std::span<const FieldRule> rent_line_rules();

// Cuts the body down to its rules and checks it, then: delivery needs an
// addressToShip key; orderType is 1, 2 or 3; extraInfo keeps its rules and a
// non-null rentDays is at least 1; SellLines is a list of at most 100
// objects, each cut down to the line rules and checked. Gives the checked
// lines; the body no longer holds SellLines. On a refusal the body stays cut
// down as far as the checks got.
Result<std::vector<Json>> validate_rent_order_body(Json& body, bool is_update);

}  // namespace mirel

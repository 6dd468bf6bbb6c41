#pragma once
// The body of a product group (create and update): its shape check. The
// check reads no database, so it runs before the database lock is taken; the
// sample-data builder and the workbook importer run it as well.
#include <cstddef>
#include <optional>

#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// Units one request may create or update, over all classifies.
inline constexpr std::size_t kMaxUnitsPerRequest = 150;
inline constexpr std::size_t kMaxClassifiesPerRequest = 150;
inline constexpr std::size_t kMaxUnitsPerClassify = 10;
inline constexpr std::size_t kMaxLinkedIds = 50;
inline constexpr std::size_t kMaxProductNameLength = 250;

// Checks the body and drops every unit key outside the allowed ones (the
// body is changed in place). A malformed body is the bare code "validate";
// more than 150 units in all is INVALID_DATA with its own message.
Status validate_product_group_body(Json& body, bool is_update);

// Units of all classifies (a classify without a unit list counts 0).
std::size_t count_units_in_classifies(const Json& classifies);
// A list of objects each with a text `key` and a text `value`.
bool is_valid_properties_list(const Json* properties);
// Keeps the allowed unit keys (and `productId` on update), in their order.
void retain_allowed_unit_keys(Json& unit, bool is_update);
// A JSON number, whole, not below the bound.
bool is_whole_number_at_least(const Json* value, double bound);
// An object whose every value is a JSON number above 0.
bool are_all_values_positive_numbers(const Json* value);
// Null or a list of {days, price}: whole days above 0 strictly rising,
// prices above 0 never falling.
bool is_valid_rent_price_table(const Json* value);

}  // namespace mirel

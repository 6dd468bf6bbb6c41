#pragma once
// Pieces of the Vietnamese notes of stock movements.
#include <string>

#include "base/json.hpp"

namespace mirel {

// After a product's name: empty when its `classifies` is not a list of more
// than one element; else "- " and "[value]" for each element of its
// `properties` list (json_text_integers_kept; "- " alone when there
// are none).
std::string variant_label_of_product(const Json& product);

// Null gives the empty text; any other value its warehouse text with a ","
// before every digit that follows a digit and starts a run of digits whose
// length is a multiple of 3 (1234567 -> 1,234,567; 1234.5678 -> 1,234.5,678).
std::string format_thousands(const Json& value);

}  // namespace mirel

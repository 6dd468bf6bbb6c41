#pragma once
// The search text of an order: its codes, its contact's phone, code, extra
// phones and name, and texts of the caller's choice. Reads no store.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace mirel {

struct OrderSearchParts {
  bool contactCode = false;  // add the contact's contactCode
  bool extraPhones = false;  // add each of the contact's extraPhones
};

// normalize_search_text of: the code, the second code when given, the
// contact's phone, [contactCode], [extraPhones...], fullName, then `extras`
// in order. Contact values are read as scalar texts; missing ones are left
// out.
std::string build_order_search_text(std::string_view code, const std::optional<std::string>& second_code,
                                    const Json& contact, OrderSearchParts parts,
                                    std::span<const std::optional<std::string>> extras = {});

}  // namespace mirel

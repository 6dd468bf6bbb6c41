#pragma once
// Readers of identifier query parameters of the report routes. They run
// before the database lock is taken; a refusal is the code "validate".
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "http/readers.hpp"

namespace mirel {

// The parameter's text, unchanged (no case folding), when it is a UUID text
// (is_uuid_text: 36 bytes, "-" at 8, 13, 18 and 23, hexadecimal digits of
// either case elsewhere). Missing, empty or any other text: "validate".
Result<std::string> read_uuid_param(const QueryParams& query, const std::string& name);

// contactId of the closest-price routes: missing or empty gives none (those
// routes then answer an empty map); otherwise as read_uuid_param.
Result<std::optional<std::string>> read_contact_id_param(const QueryParams& query);

}  // namespace mirel

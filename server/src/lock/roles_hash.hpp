#pragma once
// The fingerprint of a role's permission list, which the clients' caches
// compare to notice that the built-in permissions changed.
#include <string>

#include "base/json.hpp"

namespace mirel {

// The first 12 lower-case hexadecimal digits of the SHA-256 digest of the
// permission texts, sorted by their bytes and joined by ",". Each element
// becomes text by json_text_whole_as_integer (text/json_fields.hpp): a text
// itself, a whole number its integer digits, null "null", anything else its
// JSON text. A value that is no array, and an empty array, give the digits of
// the empty text's digest. A missing list is the caller's matter: each answer
// that carries the fingerprint has its own rule for it. Cannot fail.
std::string roles_hash_of(const Json& permissions);

}  // namespace mirel

#pragma once
// Ids the product tools and other modules derive from texts. Shared header:
// the sell-order create names an order by the client's request id with it.
#include <string>
#include <string_view>

namespace mirel {

// A stable UUID text of the pair: the first 16 bytes of SHA-256 of "a@b"
// (UTF-8), marked version 5 and the RFC 4122 variant, written as lower-case
// hex in 8-4-4-4-12 groups. The same pair always gives the same id; swapping
// a and b gives another. Pure; cannot fail.
std::string derive_stable_uuid(std::string_view a, std::string_view b);

}  // namespace mirel

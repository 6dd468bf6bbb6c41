#pragma once
// Links that leave the app: web pages, mail and phone numbers open in the
// desktop's own programs; every other scheme is refused.
#include <string_view>

namespace mirel::shell {

// True for "http://...", "https://...", "mailto:..." and "tel:..." (the
// schemes as written, lower case).
bool opener_allows(std::string_view uri);

}  // namespace mirel::shell

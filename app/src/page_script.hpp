#pragma once
// The script every page of the window runs before its own: it hands the page
// the per-run app key, which the server expects in `x-app-key` or `?k=`.
#include <string>
#include <string_view>

namespace mirel::shell {

// `window.__MIREL_APP_KEY__ = "<key>";` with no line break: 94 characters
// for a 64-digit key, which needs no escaping.
std::string page_script(std::string_view app_key);

}  // namespace mirel::shell

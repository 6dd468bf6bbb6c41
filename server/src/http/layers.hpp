#pragma once
// The request layers, outermost first: request log, cross-origin policy,
// app-key check, request de-duplication, required query parameters.
#include <chrono>
#include <functional>
#include <span>
#include <string_view>

#include "http/app_router.hpp"
#include "store/app_state.hpp"

namespace mirel {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// Writes a line to standard error for each 404 answer and each answer whose
// `error` is set, with the request body on a second line when the caller was
// admitted and the path is not under /local/. Every value is written through
// escape_log_text. The body is read for the line only after the rest of the
// stack answered, and never for a refused caller.
Layer request_log_layer();
Layer cors_layer();
Layer app_key_layer();
// The app key's verdict, the one statement of its rule: a caller who shows
// the key (`shows_key`, app_key_shown's answer) passes, and so does any to a
// path (decoded) the key exempts (app_key_exempts). The front door asks it
// at a request's head (plan_head, which compares the key once for it and
// for HeadPlan::shows_key); app_key_layer through the overloads below.
bool app_key_admits(std::string_view path, bool shows_key);
// The verdict of a decoded path, the first x-app-key value and the raw
// query: the key compared (app_key_shown), then the rule above.
bool app_key_admits(std::string_view path, std::optional<std::string_view> header,
                    std::optional<std::string_view> query);
// The same verdict of a whole request (its decoded path, header and query).
bool app_key_admits(const Request& req);
// Whether the caller shows the app key itself: the first `x-app-key` value
// when it is visible ASCII, or the first "k=" piece of the raw `query`, is
// the app key.
bool app_key_shown(std::optional<std::string_view> header, std::optional<std::string_view> query);
// Whether `path` (decoded) passes without the key: under /media/ (the
// page's images, asked by the web engine without it).
bool app_key_exempts(std::string_view path);
Layer txid_layer(AppStatePtr state, SteadyNow now = nullptr);
Layer required_params_layer();

// The text with invalid UTF-8 replaced by U+FFFD and every control character
// written as an escape: \n, \r, \t, \xNN for the other C0 bytes and DEL,
// \uNNNN for the C1 controls and the line and paragraph separators. No value
// can start a line of its own in the log.
std::string escape_log_text(std::string_view text);
// True when every byte is visible ASCII (32..126) or a tab.
bool is_visible_ascii(std::string_view text);
// The first piece of the raw query that begins with "k=", without it.
std::optional<std::string_view> query_piece_value(std::string_view query, std::string_view name);
// The request target with the value of the `k` query parameter masked.
std::string mask_app_key_in_target(std::string_view target);

struct RequiredParams {
  std::string_view path;
  std::vector<std::string_view> params;
};
const std::vector<RequiredParams>& required_query_params();

}  // namespace mirel

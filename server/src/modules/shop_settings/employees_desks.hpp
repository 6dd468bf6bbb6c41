#pragma once
// The owner as the shop's one employee, the desk list with the shop-wide QR
// ordering switch, and the shop's logo image.
#include <optional>
#include <string>
#include <string_view>

#include "http/request.hpp"
#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/app_state.hpp"

namespace mirel {

// The parts of an absolute URI "scheme://[userinfo@]host[:port]path[?query][#fragment]".
struct UriParts {
  std::string scheme;  // lower case
  std::string host;    // without the port, lower case
  std::string path;
  bool has_query = false;  // also for an empty query ("...?")
};
// None for an empty text, a text without scheme or authority, a port that is
// not digits, or characters that a URI cannot hold (spaces, controls, non-ASCII).
std::optional<UriParts> parse_uri(std::string_view text);

// The stored media file name the avatar address points at: http on 127.0.0.1
// or localhost (any port), no query, path "/media/" and a stored-image name;
// none otherwise. Whether the file exists is not looked at.
std::optional<std::string> avatar_media_file_name(std::string_view url);

// GET /shop/listEmployees: {"listEmployees": [the owner entry]}.
Result<Json> list_employees(AppState& state, const Session& session);
// PUT /shop/desks: {"saleSettings": the sale settings written, or null}.
Result<Json> update_desks(AppState& state, const Session& session, const Json& body);
// PUT /shop/avatar: {"avatar": the address}; the image must be stored here.
Result<Json> update_shop_avatar(AppState& state, const Session& session, const Json& body);

Response list_employees_handler(const AppStatePtr& state, Request& req);
Response update_desks_handler(const AppStatePtr& state, Request& req);
Response update_shop_avatar_handler(const AppStatePtr& state, Request& req);

}  // namespace mirel

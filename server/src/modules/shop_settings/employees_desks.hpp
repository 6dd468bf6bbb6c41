#pragma once
// The owner as the shop's one employee, the desk list with the shop-wide QR
// ordering switch, and the shop's logo image.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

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
Result<Json> list_employees(DbConn& conn, const Session& session);
// PUT /shop/desks {desks?, enableQrOrder?}: {"saleSettings": the sale settings
// written, or null}. "validate" when desks is not a list, holds more than
// kMaxShopListEntries desks or kMaxShopValueEntries entries in all, or
// enableQrOrder is not a boolean.
Result<Json> update_desks(DbConn& conn, const Session& session, const Json& body);

// The avatar address of a PUT /shop/avatar body: "validate" unless it names a
// stored image (avatar_media_file_name); INVALID_DATA when that image is not
// in `images_dir`. Reads no database.
Result<std::string> read_avatar_address(const Json& body, const std::filesystem::path& images_dir);
// PUT /shop/avatar: stores the checked address; {"avatar": the address}.
Result<Json> update_shop_avatar(DbConn& conn, const Session& session, const std::string& url);

}  // namespace mirel

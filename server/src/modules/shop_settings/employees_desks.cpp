/*
 * Answers the employee list with the owner alone, stores the desk list and the QR ordering switch,
 * and checks and stores the logo address. A logo passes through three steps: parse_uri splits the
 * address, avatar_media_file_name accepts only a local media address, and read_avatar_address
 * looks for the file on disk. Only the address that comes out of that chain is meant for
 * update_shop_avatar, which does not check it again. The database operations take the shop from
 * the session, never from the body.
 */
#include "modules/shop_settings/employees_desks.hpp"

#include <filesystem>
#include <system_error>

#include "app/seeds.hpp"
#include "media/media_names.hpp"
#include "text/json_fields.hpp"
#include "shop/shop_record.hpp"

namespace mirel {

namespace {

// Plain range tests, so the process locale cannot change which characters pass.
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Printable ASCII other than the characters RFC 3986 excludes everywhere.
bool is_uri_char(char c) {
  // As unsigned values, the bytes of a non-ASCII UTF-8 character are all 0x80 or above, so the
  // second test refuses them together with DEL.
  auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u >= 0x7f) return false;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return false;
    default:
      return true;
  }
}

}  // namespace

std::optional<UriParts> parse_uri(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (!is_uri_char(c)) return std::nullopt;

  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  auto colon = text.find(':');
  // Reading text[0] is valid because the empty text was refused above. A first colon that lies
  // further on, as in "a/b:c", fails in the loop below because '/' cannot be part of a scheme.
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(text[0])) return std::nullopt;
  for (char c : text.substr(0, colon))
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  UriParts parts;
  parts.scheme = lower_ascii(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);

  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    if (rest.substr(hash + 1).find('#') != std::string_view::npos) return std::nullopt;
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    parts.has_query = true;
    rest = rest.substr(0, question);
  }
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  parts.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));

  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view host = authority;
  // A bracketed IPv6 host contains colons itself, so the port is looked for only after the closing
  // bracket: "[::1]:80" gives host "[::1]" and leaves ":80".
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return std::nullopt;
    authority = after;
  } else {
    auto port_colon = authority.find(':');
    host = authority.substr(0, port_colon);
    authority = port_colon == std::string_view::npos ? std::string_view() : authority.substr(port_colon);
  }
  // Both branches leave authority either empty or starting with the port's colon, so substr(1) is
  // in range. "localhost:" passes with an empty port.
  if (!authority.empty()) {
    std::string_view port = authority.substr(1);
    for (char c : port)
      if (!is_ascii_digit(c)) return std::nullopt;
  }
  parts.host = lower_ascii(host);
  return parts;
}

std::optional<std::string> avatar_media_file_name(std::string_view url) {
  auto uri = parse_uri(url);
  if (!uri || uri->scheme != "http") return std::nullopt;
  // An exact comparison is enough because parse_uri has already lowered the host and removed the
  // port.
  if (uri->host != "127.0.0.1" && uri->host != "localhost") return std::nullopt;
  if (uri->has_query) return std::nullopt;
  constexpr std::string_view kMediaPrefix = "/media/";
  if (!uri->path.starts_with(kMediaPrefix)) return std::nullopt;
  std::string name = uri->path.substr(kMediaPrefix.size());
  if (!check_media_file_name(name)) return std::nullopt;
  return name;
}

Result<Json> list_employees(DbConn& conn, const Session& session) {
  auto shop = get_shop_or_not_exist(conn, session.shopId, std::vector<FieldName>{"shopPhone"});
  if (!shop) return fail(shop.error());
  Json owner = Json::object();
  owner["id"] = session.ownerId;
  owner["userId"] = session.ownerId;
  owner["shopId"] = session.shopId;
  owner["roles"] = SEEDS().adminRole;
  owner["phone"] = field_or_null(*shop, "shopPhone");
  owner["nameUserInShop"] = "Chủ Shop";
  owner["active"] = true;
  return Json{{"listEmployees", Json::array({std::move(owner)})}};
}

Result<Json> update_desks(DbConn& conn, const Session& session, const Json& body) {
  const Json* desks = member_of(body, "desks");
  const Json* enable_qr = member_of(body, "enableQrOrder");
  // The tests run from cheap to costly: size is asked only of a list, and the entries inside are
  // counted only when the list itself is short enough.
  if (desks && (!desks->is_array() || desks->size() > kMaxShopListEntries ||
                !json_entries_at_most(*desks, kMaxShopValueEntries)))
    return fail_code("validate");
  if (enable_qr && !enable_qr->is_boolean()) return fail_code("validate");

  Json changes = Json::object();
  if (desks) changes["desks"] = *desks;
  // Stays null when the switch was not sent, which is what the answer then reports.
  Json sale_settings = nullptr;
  if (enable_qr) {
    auto shop = get_shop_or_not_exist(conn, session.shopId, std::vector<FieldName>{"saleSettings"});
    if (!shop) return fail(shop.error());
    // The settings are written back as one object, so the stored ones are read first and only the
    // switch is changed; the other settings keep their values.
    sale_settings = object_field_or_empty(*shop, "saleSettings");
    sale_settings["enableQrOrder"] = *enable_qr;
    changes["saleSettings"] = sale_settings;
  }
  if (auto st = update_shop_row(conn, session.shopId, changes); !st) return fail(st.error());
  return Json{{"saleSettings", std::move(sale_settings)}};
}

Result<std::string> read_avatar_address(const Json& body, const std::filesystem::path& images_dir) {
  const Json* avatar = member_of(body, "avatar");
  if (!avatar || !avatar->is_string()) return fail_code("validate");
  const std::string& url = avatar->get_ref<const std::string&>();
  auto name = avatar_media_file_name(url);
  if (!name) return fail_code("validate");
  std::error_code ec;
  // The error_code form does not throw: a missing file, a directory and a failed lookup all end in
  // the same message.
  if (!std::filesystem::is_regular_file(images_dir / *name, ec))
    return fail(make_invalid_data_error("Ảnh logo chưa được lưu trên máy. Hãy chọn lại ảnh."));
  return url;
}

Result<Json> update_shop_avatar(DbConn& conn, const Session& session, const std::string& url) {
  // Reads one column only to learn that the shop exists, so a missing shop is reported before the
  // update.
  auto shop = get_shop_or_not_exist(conn, session.shopId, std::vector<FieldName>{"shopId"});
  if (!shop) return fail(shop.error());
  if (auto st = update_shop_row(conn, session.shopId, Json{{"avatar", url}}); !st) return fail(st.error());
  return Json{{"avatar", url}};
}

}  // namespace mirel

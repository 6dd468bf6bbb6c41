/*
 * Answers the notify routes with JSON built on the spot, without touching the database. The
 * payload functions hold the content and the handlers wrap it in an ok response. The support texts
 * pass from the optional file through a size and parse check into a fixed set of keys, so a bad
 * file costs the texts but not the answer.
 */
#include "modules/report/overview.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "base/json_text.hpp"
#include "http/handler_road.hpp"
#include "http/replies.hpp"
#include "platform/credential_store.hpp"

namespace mirel {
namespace {

// Larger support files are not read: the texts are a few short identifiers.
constexpr std::streamsize kMaxSupportFileBytes = 64 * 1024;

Json read_support_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Json::object();
  std::string text(static_cast<std::size_t>(kMaxSupportFileBytes) + 1, '\0');
  // Asks for one byte more than the limit, so that a file of exactly 65536 bytes passes while a
  // longer one gives a count of 65537 and is refused without reading the rest.
  in.read(text.data(), kMaxSupportFileBytes + 1);
  if (in.gcount() > kMaxSupportFileBytes) return Json::object();
  text.resize(static_cast<std::size_t>(in.gcount()));
  auto parsed = parse_json_text(text);
  return parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
}

}  // namespace

Json update_info_payload() {
  return Json{{"data",
               {{"remoteIOSVersion", "0"},
                {"remoteAndroidVersion", "0"},
                {"forAll", false},
                {"keys", Json::array()},
                {"needMinVersion", 1},
                {"forceUpdate", false}}}};
}

Json support_payload(const std::optional<std::filesystem::path>& config_dir) {
  static constexpr std::array<const char*, 5> kKeys = {"FACEBOOK_GROUP_ID", "MESSENGER_ID", "YOUTUBE_ID", "ZALO_ID",
                                                       "CONTACT_PHONE"};
  const Json file = config_dir ? read_support_file(*config_dir / kSupportTextsFile) : Json::object();
  Json data = Json::object();
  // Walks the fixed keys, not the file, so other entries in the file never reach the answer.
  for (const char* key : kKeys) {
    auto it = file.find(key);
    data[key] = it != file.end() && it->is_string() ? *it : Json("");
  }
  data["showInfo"] = true;
  return Json{{"data", std::move(data)}};
}

Handler update_info_handler() {
  return [](const AppStatePtr&, Request&) { return ok_response(update_info_payload()); };
}

Handler support_handler() {
  // The file is read again for each request, so an edit shows without a restart.
  return [](const AppStatePtr&, Request&) { return ok_response(support_payload(platform::user_config_dir())); };
}

Handler device_token_handler() {
  return session_handler(no_input, [](const Session&, NoInput&) { return ok_response(Json::object()); });
}

}  // namespace mirel

#pragma once
// The fixed notify routes: the update check and the support contacts, which
// answer every caller the same without a session, and the device-token
// routes, which only check the session (the desktop installation keeps no
// push tokens).
#include <filesystem>
#include <optional>

#include "base/json.hpp"
#include "http/router.hpp"

namespace mirel {

// {"data": the update information}: remote versions "0", no forced update.
Json update_info_payload();

// The name of the optional file of support texts in the installation's
// configuration folder (the folder of the credential store): a JSON object
// whose keys FACEBOOK_GROUP_ID, MESSENGER_ID, YOUTUBE_ID, ZALO_ID and
// CONTACT_PHONE hold texts.
inline constexpr const char* kSupportTextsFile = "support.json";
// {"data": the five support texts, then "showInfo": true}. The texts are
// read from the file in `config_dir`; a missing folder, file, or key, or a
// value that is no text, gives the empty text.
Json support_payload(const std::optional<std::filesystem::path>& config_dir);

// GET /notify/updateInfo, GET /notify/support (no session), PUT
// /notify/notify/token and DELETE /notify/notify/removeToken (session only).
Handler update_info_handler();
Handler support_handler();
Handler device_token_handler();

}  // namespace mirel

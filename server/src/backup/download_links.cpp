/*
 * Appends the app key as the last query parameter, so "/a" becomes "/a?k=K" and "/a?b=1" becomes
 * "/a?b=1&k=K", and builds a fixed plain-text 500 reply.
 */
#include "backup/download_links.hpp"

#include "http/app_key.hpp"

namespace mirel {

std::string append_app_key(std::string link, const std::string* key) {
  if (key == nullptr) return link;
  link += link.find('?') == std::string::npos ? '?' : '&';
  link += "k=";
  link += *key;
  return link;
}

std::string append_app_key(std::string link) { return append_app_key(std::move(link), app_key()); }

Response make_header_error_response() {
  return plain_text_response(500, "failed to parse header value");
}

}  // namespace mirel

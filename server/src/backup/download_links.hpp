#pragma once
// Download links and replies shared by the backup, media and workbook
// downloads.
#include <string>

#include "http/request.hpp"

namespace mirel {

// The link with the process-wide app key added as "k=", so that a plain
// browser download passes the app-key check; unchanged while no key is set.
std::string append_app_key(std::string link);
// The same with the key given (null: no key).
std::string append_app_key(std::string link, const std::string* key);

// The reply of a download whose response header could not be built.
Response make_header_error_response();

}  // namespace mirel

#pragma once
// Success and error bodies, and the renderer of ApiError.
#include <optional>
#include <string>
#include <string_view>

#include "http/request.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// {"error": null, ...payload members in order}; a payload member named
// "error" takes the first place; a payload that is not an object adds nothing.
// The payload's members are moved when it is given as a temporary.
Json ok_body(const Json& payload);
Json ok_body(Json&& payload);
// {"error": "ERROR", "ms": message or the table's text or "Dữ liệu không hợp lệ",
//  "errorHelpLink": link (only for codes with one)}.
Json error_body(std::string_view code, std::optional<std::string_view> message = std::nullopt);
Json not_auth_body();

// JSON answer (content type application/json).
Response json_response(const Json& body, int status = 200);
Response ok_response(const Json& payload);
Response ok_response(Json&& payload);
// The body error_response answers for an ApiError (nothing logged).
Json error_reply_body(const ApiError& error);
// Renders an ApiError; a database error is logged as "DB_ERROR: {}". The
// store's busy answer (store_busy_error) also closes its connection.
Response error_response(const ApiError& error);
// ok_response for a value, error_response for an error.
Response respond(Result<Json>&& result);

// The embedded error table.
std::optional<std::string> error_table_message(std::string_view code);
std::optional<std::string> error_table_help_link(std::string_view code);

}  // namespace mirel

/*
 * Picks one readable reason out of an error answer, falling back to a fixed text so that the
 * result is never empty.
 */
#include "modules/excel_import/refusal_text.hpp"

#include "http/replies.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {
constexpr const char* kUnknownError = "Lỗi không xác định";
}  // namespace

std::string read_reply_error_text(const Json& reply) {
  if (!reply.is_object()) return kUnknownError;
  if (auto ms = nonempty_text_member(reply, "ms")) return *ms;
  const Json* error = member_of(reply, "error");
  if (error == nullptr) return kUnknownError;
  if (error->is_array()) {
    // The size is tested before the index, so a list of one entry goes straight on to its first
    // text.
    if (auto text = error->size() >= 2 ? nonempty_text(&(*error)[1]) : std::nullopt) return *text;
    if (auto text = !error->empty() ? nonempty_text(&(*error)[0]) : std::nullopt) return *text;
    return kUnknownError;
  }
  return nonempty_text(error).value_or(kUnknownError);
}

std::string refusal_text(const ApiError& error) { return read_reply_error_text(error_reply_body(error)); }

}  // namespace mirel

#include "modules/excel_import/refusal_text.hpp"

#include "http/replies.hpp"

namespace mirel {

namespace {
constexpr const char* kUnknownError = "Lỗi không xác định";

bool is_non_empty_text(const Json* value) {
  return value && value->is_string() && !value->get_ref<const std::string&>().empty();
}
}  // namespace

std::string read_reply_error_text(const Json& reply) {
  if (!reply.is_object()) return kUnknownError;
  if (auto ms = reply.find("ms"); ms != reply.end() && is_non_empty_text(&*ms)) return ms->get<std::string>();
  auto error = reply.find("error");
  if (error == reply.end()) return kUnknownError;
  if (error->is_array()) {
    if (error->size() >= 2 && is_non_empty_text(&(*error)[1])) return (*error)[1].get<std::string>();
    if (!error->empty() && is_non_empty_text(&(*error)[0])) return (*error)[0].get<std::string>();
    return kUnknownError;
  }
  if (is_non_empty_text(&*error)) return error->get<std::string>();
  return kUnknownError;
}

std::string refusal_text(const ApiError& error) { return read_reply_error_text(error_reply_body(error)); }

}  // namespace mirel

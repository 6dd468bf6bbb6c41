/*
 * Reads one optional text from a request body; trimming only tests for blankness, and the id
 * itself returns untrimmed.
 */
#include "modules/orders/client_request_id.hpp"

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

std::optional<std::string> read_client_request_id(const Json& body) {
  std::optional<std::string> id = read_opt_string_field(body, "clientRequestId");
  if (!id || trim_unicode_whitespace(*id).empty()) return std::nullopt;
  return id;
}

}  // namespace mirel

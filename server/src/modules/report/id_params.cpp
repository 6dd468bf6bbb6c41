/*
 * Checks identifier query parameters and hands back their text or a refusal, with contactId the
 * one that may be absent.
 */
#include "modules/report/id_params.hpp"

#include "http/field_rules.hpp"

namespace mirel {

Result<std::string> read_uuid_param(const QueryParams& query, const std::string& name) {
  const std::string* text = query.get(name);
  if (text == nullptr || !is_uuid_text(*text)) return fail_validate();
  return *text;
}

Result<std::optional<std::string>> read_contact_id_param(const QueryParams& query) {
  const std::string* text = query.get("contactId");
  // Tested before the UUID check, which would refuse an empty text.
  if (text == nullptr || text->empty()) return std::optional<std::string>{};
  if (!is_uuid_text(*text)) return fail_validate();
  return std::optional<std::string>(*text);
}

}  // namespace mirel

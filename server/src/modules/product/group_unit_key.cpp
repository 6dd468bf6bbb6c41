/*
 * Builds one text from two members of a row, so rows differing only in classify share it.
 */
#include "modules/product/group_unit_key.hpp"

#include "text/json_fields.hpp"

namespace mirel {

std::string group_unit_key(const Json& row) {
  std::string key = text_member(row, "groupId");
  if (const Json* unit_id = member_of(row, "unitId")) key += json_text_whole_as_integer(unit_id);
  return key;
}

}  // namespace mirel

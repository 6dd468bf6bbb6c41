/*
 * Builds metaInfo anew from copies: a second stamp for a status replaces its employee id, while
 * entries of other statuses stay as they were.
 */
#include "modules/rent_order/status_stamps.hpp"

#include <string>

#include "text/json_fields.hpp"

namespace mirel {

Json stamp_status_actor(const Json& order, std::int64_t status, std::string_view employee_id) {
  Json meta = clone_object_or_empty(member_of(order, "metaInfo"));
  Json actors = clone_object_or_empty(member_of(meta, "statusActors"));
  actors[std::to_string(status)] = std::string(employee_id);
  meta["statusActors"] = std::move(actors);
  return meta;
}

}  // namespace mirel

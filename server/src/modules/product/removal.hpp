#pragma once
// Taking rows out of a product group: a classify, a whole group, a unit of
// one classify or a unit of every classify. Rows are retired (active false),
// never deleted. Each operation reads its request with the read_* function
// (before the database lock), then runs under the caller's lock and
// transaction, raises its event and gives the reply payload.
#include <span>
#include <string>

#include "base/session.hpp"
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

struct RemoveClassifyRequest {
  std::string groupId;
  std::string classifyId;
};
struct DeleteGroupRequest {
  std::string groupId;
};
struct RemoveUnitInClassifyRequest {
  std::string groupId;
  std::string classifyId;
  double ratio = 0;
};
struct RemoveUnitInGroupRequest {
  std::string groupId;
  Json unitId;  // as sent (the event carries it unchanged)
};

// Each gives the request, or the bare code "validate".
Result<RemoveClassifyRequest> read_remove_classify_request(const Json& body);
Result<DeleteGroupRequest> read_delete_group_request(const Json& body);
Result<RemoveUnitInClassifyRequest> read_remove_unit_in_classify_request(const Json& body);
Result<RemoveUnitInGroupRequest> read_remove_unit_in_group_request(const Json& body);

// kRemoveClassifyProduct; {noUnitProduct, productCategories}.
Result<Json> remove_classify_in_group(DbConn& conn, const Session& session, const RemoveClassifyRequest& request,
                                      std::span<const EventListener> listeners = LISTENERS);
// kDeleteGroupProduct; {noUnitProduct, productCategories}.
Result<Json> delete_product_group(DbConn& conn, const Session& session, const DeleteGroupRequest& request,
                                  std::span<const EventListener> listeners = LISTENERS);
// kRemoveUnitProduct; {noUnitProduct}.
Result<Json> remove_unit_in_classify(DbConn& conn, const Session& session, const RemoveUnitInClassifyRequest& request,
                                     std::span<const EventListener> listeners = LISTENERS);
Result<Json> remove_unit_in_group(DbConn& conn, const Session& session, const RemoveUnitInGroupRequest& request,
                                  std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel

#include "modules/product/mod.hpp"

#include <span>

#include "http/handler_road.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/product/create_group.hpp"
#include "modules/product/group_body.hpp"
#include "modules/product/removal.hpp"
#include "modules/product/update_group.hpp"

namespace mirel {
namespace {

Result<Json> checked_group_body(Json& body, bool is_update) {
  if (auto ok = validate_product_group_body(body, is_update); !ok) return fail(ok.error());
  return std::move(body);
}
Result<Json> checked_create_body(Json& body) { return checked_group_body(body, false); }
Result<Json> checked_update_body(Json& body) { return checked_group_body(body, true); }

// The product operations take the listener table last (tests pass their own);
// a route raises to every module's listener.
template <class Input>
using ProductOperation = Result<Json> (*)(DbConn&, const Session&, const Input&, std::span<const EventListener>);

template <class Input, ProductOperation<Input> Operation>
Result<Json> to_every_listener(DbConn& conn, const Session& session, const Input& input) {
  return Operation(conn, session, input, LISTENERS);
}

}  // namespace

RouteGroup product_routes() {
  RouteGroup routes;
  routes.post("/product/createGroup",
              write_handler(json_body(checked_create_body), to_every_listener<Json, create_product_group>));
  routes.put("/product/updateGroup",
             write_handler(json_body(checked_update_body), to_every_listener<Json, update_product_group>));
  routes.del("/product/removeClassifyInGroup",
             write_handler(json_body(read_remove_classify_request),
                           to_every_listener<RemoveClassifyRequest, remove_classify_in_group>));
  routes.del("/product/deleteGroup", write_handler(json_body(read_delete_group_request),
                                                   to_every_listener<DeleteGroupRequest, delete_product_group>));
  routes.del("/product/removeUnitInClassify",
             write_handler(json_body(read_remove_unit_in_classify_request),
                           to_every_listener<RemoveUnitInClassifyRequest, remove_unit_in_classify>));
  routes.del("/product/removeUnitInGroup",
             write_handler(json_body(read_remove_unit_in_group_request),
                           to_every_listener<RemoveUnitInGroupRequest, remove_unit_in_group>));
  return routes;
}

}  // namespace mirel

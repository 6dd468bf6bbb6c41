#include "modules/product/mod.hpp"

#include "modules/mod/handler_road.hpp"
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

}  // namespace

Response create_group_handler(const AppStatePtr& state, Request& req) {
  return write_route(
      state, req, json_body(checked_create_body),
      [](DbConn& conn, const Session& session, const Json& body) { return create_product_group(conn, session, body); });
}

Response update_group_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(checked_update_body),
                     [](DbConn& conn, const Session& session, const auto& input) {
                       return update_product_group(conn, session, input);
                     });
}

Response remove_classify_in_group_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(read_remove_classify_request),
                     [](DbConn& conn, const Session& session, const auto& input) {
                       return remove_classify_in_group(conn, session, input);
                     });
}

Response delete_group_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(read_delete_group_request),
                     [](DbConn& conn, const Session& session, const auto& input) {
                       return delete_product_group(conn, session, input);
                     });
}

Response remove_unit_in_classify_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(read_remove_unit_in_classify_request),
                     [](DbConn& conn, const Session& session, const auto& input) {
                       return remove_unit_in_classify(conn, session, input);
                     });
}

Response remove_unit_in_group_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(read_remove_unit_in_group_request),
                     [](DbConn& conn, const Session& session, const auto& input) {
                       return remove_unit_in_group(conn, session, input);
                     });
}

RouteGroup product_routes() {
  RouteGroup routes;
  routes.post("/product/createGroup", create_group_handler);
  routes.put("/product/updateGroup", update_group_handler);
  routes.del("/product/removeClassifyInGroup", remove_classify_in_group_handler);
  routes.del("/product/deleteGroup", delete_group_handler);
  routes.del("/product/removeUnitInClassify", remove_unit_in_classify_handler);
  routes.del("/product/removeUnitInGroup", remove_unit_in_group_handler);
  return routes;
}

}  // namespace mirel

#include "modules/product/mod.hpp"

#include "http/readers.hpp"
#include "http/replies.hpp"
#include "http/session.hpp"
#include "modules/product/create_group.hpp"
#include "modules/product/group_body.hpp"
#include "modules/product/removal.hpp"
#include "modules/product/update_group.hpp"

namespace mirel {
namespace {

// Runs one unit of work under the database lock in one transaction, which
// commits only when the work succeeds.
template <class Work>
Response run_in_transaction(AppState& state, Work&& work) {
  auto db = lock_database(state);
  auto tx = Transaction::begin(*db);
  if (!tx) return error_response(tx.error());
  Result<Json> result = work(*db);
  if (!result) return error_response(result.error());
  if (auto committed = tx->commit(); !committed) return error_response(committed.error());
  return ok_response(*result);
}

// The request road of the group-editing routes: session, JSON body, the
// route's own check of the body (before the lock), then the work.
template <class Read, class Work>
Response handle_product_write(const AppStatePtr& state, Request& req, Read&& read, Work&& work) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto body = read_json_body(req);
  if (!body) return std::move(body.error());
  auto request = read(*body);
  if (!request) return error_response(request.error());
  return run_in_transaction(*state, [&](DbConn& conn) { return work(conn, *session, *request); });
}

Result<Json> checked_group_body(Json& body, bool is_update) {
  if (auto ok = validate_product_group_body(body, is_update); !ok) return fail(ok.error());
  return std::move(body);
}

}  // namespace

Response create_group_handler(const AppStatePtr& state, Request& req) {
  return handle_product_write(
      state, req, [](Json& body) { return checked_group_body(body, false); },
      [](DbConn& conn, const Session& session, const Json& body) { return create_product_group(conn, session, body); });
}

Response update_group_handler(const AppStatePtr& state, Request& req) {
  return handle_product_write(
      state, req, [](Json& body) { return checked_group_body(body, true); },
      [](DbConn& conn, const Session& session, const Json& body) { return update_product_group(conn, session, body); });
}

Response remove_classify_in_group_handler(const AppStatePtr& state, Request& req) {
  return handle_product_write(state, req, read_remove_classify_request,
                              [](DbConn& conn, const Session& session, const RemoveClassifyRequest& request) {
                                return remove_classify_in_group(conn, session, request);
                              });
}

Response delete_group_handler(const AppStatePtr& state, Request& req) {
  return handle_product_write(state, req, read_delete_group_request,
                              [](DbConn& conn, const Session& session, const DeleteGroupRequest& request) {
                                return delete_product_group(conn, session, request);
                              });
}

Response remove_unit_in_classify_handler(const AppStatePtr& state, Request& req) {
  return handle_product_write(state, req, read_remove_unit_in_classify_request,
                              [](DbConn& conn, const Session& session, const RemoveUnitInClassifyRequest& request) {
                                return remove_unit_in_classify(conn, session, request);
                              });
}

Response remove_unit_in_group_handler(const AppStatePtr& state, Request& req) {
  return handle_product_write(state, req, read_remove_unit_in_group_request,
                              [](DbConn& conn, const Session& session, const RemoveUnitInGroupRequest& request) {
                                return remove_unit_in_group(conn, session, request);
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

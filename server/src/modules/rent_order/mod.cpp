/*
 * Binds the rental order endpoints to their handlers. Each route pairs a reader, which turns the
 * request into a typed input or an error response, with a function that does the work on a
 * connection and a session. The readers built here take an order id from the path, a body checked
 * against a rule table, or both. The wrapper around the pair decides how the work runs: as a read,
 * a snapshot read, a write or under the lock alone.
 */
#include "modules/rent_order/mod.hpp"

#include <span>

#include "http/handler_road.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/orders/query_json.hpp"
#include "modules/rent_order/cashback_create.hpp"
#include "modules/rent_order/cashback_delete.hpp"
#include "modules/rent_order/rent_create.hpp"
#include "modules/rent_order/rent_availability.hpp"
#include "modules/rent_order/rent_cancel.hpp"
#include "modules/rent_order/rent_complete.hpp"
#include "modules/rent_order/rent_complete_recall.hpp"
#include "modules/rent_order/rent_decisions.hpp"
#include "modules/rent_order/rent_list.hpp"
#include "modules/rent_order/rent_payments.hpp"
#include "modules/rent_order/rent_pickup.hpp"
#include "modules/rent_order/rent_update.hpp"

namespace mirel {

namespace {

// A body is required, or optional: a request without a content type then
// counts as an empty object.
enum class RentBody { Required, Optional };

// The order id of the path and the body cut down to the rule table's keys
// and checked against it (a body that is no object counts as empty).
auto order_and_body(std::span<const FieldRule> rules, RentBody presence) {
  // The returned reader outlives this call and keeps a span, not a copy, so the rule table must
  // live as long as the routes do. The path is read first, so a bad order id is answered before
  // the body is looked at.
  return [rules, presence](Request& req) -> InputResult<RentOrderRequest> {
    auto id = read_path_param(req);
    if (!id) return InputResult<RentOrderRequest>(std::unexpect, std::move(id.error()));
    InputResult<Json> body = Json::object();
    // An Optional body is still parsed when a content type is sent, so malformed JSON is then
    // refused rather than ignored. Without one, the empty object goes on to the rules, which
    // therefore must not require a field on such routes.
    if (presence == RentBody::Required || req.header("content-type")) body = whole_json_body(req);
    if (!body) return InputResult<RentOrderRequest>(std::unexpect, std::move(body.error()));
    // Works on the body in place, so the request built below carries the trimmed fields and not
    // the raw ones.
    if (auto ok = trim_and_check_fields(*body, rules); !ok)
      return InputResult<RentOrderRequest>(std::unexpect, error_response(ok.error()));
    return RentOrderRequest{std::move(*id), std::move(*body)};
  };
}

// For routes without an id in the path: the order is named inside the body, as orderId is in both
// cashback rule tables.
auto ruled_body(std::span<const FieldRule> rules) {
  return json_body([rules](Json& body) -> Result<Json> {
    if (auto ok = trim_and_check_fields(body, rules); !ok) return fail(ok.error());
    // The parameter is a reference, so without the move the whole body would be copied.
    return std::move(body);
  });
}

InputResult<std::string> order_id_in_path(Request& req) { return read_path_param(req); }

// The list is a template argument so that each instance is a plain function of three parameters,
// the shape the handler wrapper takes. Deposit and pickup payments then share one implementation
// and differ in the list alone.
template <RentPayList List>
Result<Json> take_payment(DbConn& conn, const Session& session, const RentOrderRequest& request) {
  return take_rent_payment(conn, session, request, List);
}
template <RentPayList List>
Result<Json> delete_payment(DbConn& conn, const Session& session, const RentOrderRequest& request) {
  return delete_rent_payment(conn, session, request, List);
}

// The product of the path and the query as texts.
InputResult<RentAvailabilityRequest> product_and_query(Request& req) {
  // As with the order readers, an error in the path is reported before the query is read.
  auto id = read_path_param(req);
  if (!id) return InputResult<RentAvailabilityRequest>(std::unexpect, std::move(id.error()));
  auto query = read_query(req);
  if (!query) return InputResult<RentAvailabilityRequest>(std::unexpect, std::move(query.error()));
  return RentAvailabilityRequest{std::move(*id), convert_query_to_json(*query)};
}

}  // namespace

// Every write runs in one transaction with its receipts, money moves and
// events; rejection is one UPDATE under the lock.
RouteGroup rent_order_routes() {
  using enum RentPayList;
  RouteGroup g;
  g.get("/rentOrder/{orderId}", read_handler(order_id_in_path, rent_order_detail));
  // Confirming can be done without a body, whereas the routes that take a payment insist on one.
  g.put("/rentOrder/confirm/{orderId}",
        write_handler(order_and_body(kRentConfirmRules, RentBody::Optional), confirm_rent_order));
  g.put("/rentOrder/reject/{orderId}", locked_handler(order_id_in_path, reject_rent_order));
  g.del("/rentOrder/delete", write_handler(ruled_body(kRentDeleteRules), delete_rent_order));
  g.post("/rentOrder/depositHoldDatePay/{orderId}",
         write_handler(order_and_body(kRentPayRules, RentBody::Required), take_payment<Deposit>));
  // Shares its path with the payment route above and differs by method; the two also use different
  // rule tables.
  g.del("/rentOrder/depositHoldDatePay/{orderId}",
        write_handler(order_and_body(kRentPayDeleteRules, RentBody::Optional), delete_payment<Deposit>));
  g.post("/rentOrder/pickupPay/{orderId}",
         write_handler(order_and_body(kRentPayRules, RentBody::Required), take_payment<Pickup>));
  g.del("/rentOrder/pickupPay/{orderId}",
        write_handler(order_and_body(kRentPayDeleteRules, RentBody::Optional), delete_payment<Pickup>));
  // The cashback functions take a listener span as fourth parameter. Its default value is lost
  // when a function is passed as a template argument, so to_every_listener adapts them to the
  // three parameters a handler passes.
  g.post("/rentOrder/createCashback",
         write_handler(ruled_body(kCashbackRules), to_every_listener<create_rent_cashback>));
  g.del("/rentOrder/deleteCashback",
        write_handler(ruled_body(kDeleteCashbackRules), to_every_listener<delete_rent_cashback>));
  // Creating and updating have readers of their own in place of a flat rule table. Creation,
  // pickup and completion also pass stock_shortage_response, so a new route that can run out of
  // stock needs it too.
  g.post("/rentOrder/create", write_handler(json_body(read_create_rent_order_request),
                                            to_every_listener<create_rent_order>, stock_shortage_response));
  g.put("/rentOrder/update",
        write_handler(json_body(read_update_rent_order_request), to_every_listener<update_rent_order>));
  g.get("/rentOrder/inventoryByDate/{productId}", read_handler(product_and_query, rent_inventory_by_date));
  // The conversion itself refuses nothing, so any check of the filters is up to list_rent_orders.
  // The snapshot lets the list's several reads see one state of the data.
  g.get("/rentOrder/listV34", snapshot_read_handler(query_params([](const QueryParams& query) -> Result<Json> {
                                                      return convert_query_to_json(query);
                                                    }),
                                                    list_rent_orders));
  g.put("/rentOrder/processPickup/{orderId}",
        write_handler(order_and_body(kRentPickupRules, RentBody::Required), to_every_listener<process_rent_pickup>,
                      stock_shortage_response));
  g.put("/rentOrder/processComplete/{orderId}",
        write_handler(order_and_body(kRentCompleteRules, RentBody::Required), to_every_listener<complete_rent_order>,
                      stock_shortage_response));
  // Unlike plain completion, this route is registered without the stock shortage response.
  g.put("/rentOrder/processCompleteWithRecall/{orderId}",
        write_handler(order_and_body(kRentCompleteRecallRules, RentBody::Required),
                      to_every_listener<complete_rent_with_recall>));
  g.put("/rentOrder/processCancel/{orderId}",
        write_handler(order_and_body(kRentCancelRules, RentBody::Required), to_every_listener<cancel_rent_order>));
  // The body is optional here, while processCancel requires one; the two also have separate rule
  // tables.
  g.put("/rentOrder/processCancelClean/{orderId}", write_handler(order_and_body(kRentCancelCleanRules, RentBody::Optional),
                                                                 to_every_listener<cancel_rent_order_clean>));
  return g;
}

}  // namespace mirel

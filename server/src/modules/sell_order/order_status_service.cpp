/*
 * Carries one status change of an order from request to event payload. apply_order_status_change
 * reads the contact and the shop and puts them in a Move, the working record that the steps share.
 * run_move picks the step by the pair of old and new status, and that step does the writing and
 * leaves products, inventory and points in the Move. build_payload runs last, because it moves
 * some of these out. Errors travel as failed results, while a stock shortage is an ordinary
 * outcome without a payload.
 */
#include "modules/sell_order/order_status_service.hpp"

#include <utility>

#include "modules/orders/lines.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/order_codes.hpp"
#include "modules/orders/order_records.hpp"
#include "modules/sell_order/status_moves.hpp"
#include "modules/orders/tracking_time.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

using status_moves::Move;

namespace status_moves {

// The order row goes first; if that write fails, the lines are not touched. A failure on the lines
// leaves the order row already written, so the caller has to roll back.
Status write_order_and_lines(Move& move, const Json& changes, const Json& line_changes) {
  if (auto written = update_sell_order_value(move.conn, move.orderId, changes); !written) return written;
  return update_order_sell_lines(move.conn, move.orderId, line_changes);
}

}  // namespace status_moves

namespace {

// The stamp takes the request's change time for every status, also at the confirmation, where
// changeStatusTime is a different moment.
Json stamped(const Move& move, std::int64_t status) {
  return stamp_order_tracking_time(move.order, move.request.time, status);
}

// Fills move.products, which build_payload later hands out as mapProducts. The steps here call it
// before their first write, so a failed load changes nothing.
Status load_move_products(Move& move) {
  auto products = load_line_products(move.conn, move.shopId, move.lines);
  if (!products) return fail(products.error());
  move.products = std::move(*products);
  return {};
}

// The confirmation's own changeStatusTime is the moment it is written; its
// lines and the payload carry the change time.
Status confirm(Move& move) {
  if (auto loaded = load_move_products(move); !loaded) return loaded;
  Json changes = {{"changeStatusTime", format_now_iso()},
                  {"statusOfOrder", kOrderConfirmed},
                  {"trackingTime", stamped(move, kOrderConfirmed)},
                  {"metaInfo", move.metaInfo}};
  if (uses_order_code_option(move.shop)) {
    // The code is drawn before the order is written, so a failure here ends the move with the row
    // unchanged.
    auto code =
        generate_order_code(move.conn, move.shop, integer_field(move.order, "kindOfOrder"));
    if (!code) return fail(code.error());
    changes["optionOrderCode"] = std::move(*code);
  }
  Json line_changes = {{"orderStatus", kOrderConfirmed}, {"changeStatusTime", move.request.time}};
  // Only the placeholder is replaced, on the order and its lines alike. An order that already
  // names an employee keeps that one, whoever confirms it.
  if (read_string_field(move.order, "employeeId") == kPlaceholderEmployeeId) {
    changes["employeeId"] = move.request.employeeId;
    line_changes["employeeId"] = move.request.employeeId;
  }
  return status_moves::write_order_and_lines(move, changes, line_changes);
}

// Reject (1->3) and cancel before delivery (2->6): only the stamps move.
Status close_without_goods(Move& move, std::int64_t status, const char* time_field) {
  // No goods move here, yet the products are loaded because the payload carries them.
  if (auto loaded = load_move_products(move); !loaded) return loaded;
  Json changes = {{"changeStatusTime", move.request.time},
                  {time_field, move.request.time},
                  {"statusOfOrder", status},
                  {"trackingTime", stamped(move, status)},
                  {"metaInfo", move.metaInfo}};
  return status_moves::write_order_and_lines(move, changes,
                                             {{"orderStatus", status}, {"changeStatusTime", move.request.time}});
}

// Adds who made the move to metaInfo.statusActors, under the target status as text: a move to 4 by
// employee E merges in {"4": E}. An order without metaInfo passes null for both merges.
Json metainfo_with_actor(const Json& order, std::int64_t target, const std::string& employee_id) {
  const Json* meta = member_of(order, "metaInfo");
  Json actors = merge_object_fields(meta ? get_object_field(*meta, "statusActors") : nullptr,
                                    Json{{std::to_string(target), employee_id}});
  return merge_object_fields(meta, Json{{"statusActors", std::move(actors)}});
}

// The move of the pair, or none when the service knows no such move.
Result<std::optional<StockShortage>> run_move(Move& move, std::int64_t from) {
  const std::int64_t to = move.request.target;
  // Adapts the steps that cannot report a shortage: their success becomes an empty optional.
  // start_delivery is returned directly because it can bring a shortage of its own.
  auto done = [](Status st) -> Result<std::optional<StockShortage>> {
    if (!st) return fail(st.error());
    return std::nullopt;
  };
  if (from == kOrderWaiting && to == kOrderConfirmed) return done(confirm(move));
  if (from == kOrderWaiting && to == kOrderRejected) return done(close_without_goods(move, to, "rejectTime"));
  if (from == kOrderConfirmed && to == kOrderDelivering) return status_moves::start_delivery(move);
  if (from == kOrderConfirmed && to == kOrderCancelled) return done(close_without_goods(move, to, "cancelTime"));
  if (from == kOrderDelivering && to == kOrderCompleted) return done(status_moves::complete(move));
  if ((from == kOrderDelivering || from == kOrderCompleted) && to == kOrderCancelled)
    return done(status_moves::cancel_after_goods_left(move));
  // An unknown pair gives the same empty optional as a finished move, so the caller goes on to
  // build the payload although nothing was written.
  return std::nullopt;
}

// Call it once per Move, since products and inventory are moved out. With 200 paid before and 300
// in the request, moneyPayAfter is 500.
Json build_payload(Move& move, std::int64_t from, double paid_before) {
  move.order["changeStatusTime"] = move.request.time;
  const StatusChangeRequest& r = move.request;
  return Json{{"moneyPayAfter", make_json_number(paid_before + r.moneyPay)},
              {"order", move.order},
              {"contactId", read_string_field(move.order, "contactId")},
              {"moneyFromCustomer", make_json_number(r.moneyFromCustomer)},
              {"customer", move.contact},
              {"time", r.time},
              {"moneyPay", make_json_number(r.moneyPay)},
              {"typeOfMoneyId", r.typeOfMoneyId},
              {"employeeId", r.employeeId},
              {"mapProducts", std::move(move.products)},
              {"shopId", move.shopId},
              {"newStatus", r.target},
              {"oldStatus", from},
              {"inventoryData", std::move(move.inventory)},
              {"rewardPoint", make_json_number(move.rewardPoint)},
              {"shop", move.shop},
              {"contextData", r.context}};
}

}  // namespace

Result<StatusChangeOutcome> apply_order_status_change(DbConn& conn, Json& order, StatusChangeRequest request) {
  const std::string shop_id = read_string_field(order, "shopId");
  auto contact = find_contact_by_id(conn, shop_id, read_string_field(order, "contactId"), false);
  if (!contact) return fail(contact.error());
  auto shop = select_row_by_pk(conn, "Shops", shop_id);
  if (!shop) return fail(shop.error());
  // A missing shop refuses the change, whereas a missing contact is accepted and reaches the
  // payload as a null customer.
  if (!*shop) return fail(ApiError::not_auth());
  Move move{.conn = conn,
            .order = order,
            .request = request,
            .orderId = read_string_field(order, "orderId"),
            .shopId = shop_id,
            .shop = std::move(**shop),
            .contact = *contact ? std::move(**contact) : Json(nullptr),
            .metaInfo = metainfo_with_actor(order, request.target, request.employeeId),
            .lines = read_order_lines(order)};
  // Status and paid amount are read before the move runs, because the steps work on this same
  // order and the payload needs the values from before.
  const std::int64_t from = integer_field(order, "statusOfOrder");
  const double paid_before = number_field(order, "moneyPay");
  auto moved = run_move(move, from);
  if (!moved) return fail(moved.error());
  if (*moved) return StatusChangeOutcome(std::move(**moved));
  StatusChangeResult result{
      .orderPay = move.orderPay, .payload = build_payload(move, from, paid_before), .oldStatus = from};
  return StatusChangeOutcome(std::move(result));
}

}  // namespace mirel

/*
 * Turns a request to take goods back into a stored return order in two stages: the body is first
 * checked without reading the store, then priced, stored and announced on the caller's connection.
 * A working draft carries the data from step to step; the prepare step, for a sale or for a free
 * return, fills it, and later steps rely on what it left there. An offset against the customer's
 * debt is checked before the order is stored but booked after it, on the stored row. The event
 * comes last, when its payload is complete.
 */
#include "modules/sell_order/return_create.hpp"

#include <array>
#include <optional>
#include <utility>

#include "http/field_rules.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/rental_goods.hpp"
#include "modules/orders/reward_points.hpp"
#include "modules/orders/stock_changes.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/line_costs.hpp"
#include "modules/sell_order/line_rules.hpp"
#include "modules/sell_order/pos_offset.hpp"
#include "modules/orders/return_record.hpp"
#include "modules/sell_order/return_sources.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using K = FieldKind;

// A key without a rule here does not reach the later steps, because the checked body keeps just
// the named ones; a new request field needs its own entry.
constexpr std::array kReturnBodyRules = {
    FieldRule{"debtOffsetAmount", K::NonNegativeNumber, false, true},
    FieldRule{"productAmount", K::NonNegativeNumber, true, false},
    FieldRule{"moneyPay", K::NonNegativeNumber, true, false},
    FieldRule{"netAmount", K::NonNegativeNumber, true, false},
    // A return that pays nothing back names no money source.
    FieldRule{"typeOfMoneyId", K::Text, true, true},
    FieldRule{"time", K::NotFutureTimeWithMessage, true, false},
    FieldRule{"note", K::Text, false, true},
    FieldRule{"noteImages", K::List, false, true},
    FieldRule{"otherFee", K::NonNegativeNumber, true, false},
    FieldRule{"contactId", K::Text, false, true},
    FieldRule{"parentId", K::Text, false, true},
    FieldRule{"SellLines", K::List, true, false},
};

// A line returning nothing, or a negative quantity, would give stock and
// money the wrong way.
bool any_line_without_quantity(const std::vector<Json>& lines) {
  for (const Json& line : lines) {
    // Negating the comparison also catches NaN, which a test for `<= 0` would let through.
    if (!(number_field(line, "quantity") > 0)) return true;
  }
  return false;
}

// The shop never pays back more than the goods returned are worth.
bool refund_above_net_amount(const Json& body) {
  const double pay = number_field(body, "moneyPay");
  const double net = number_field(body, "netAmount");
  // A pay above net still passes when amounts_agree takes the two as equal, so a rounding
  // difference does not refuse a full refund.
  return pay > net && !amounts_agree(pay, net);
}

// The counter offset the request asks for, planned against the customer's
// open debts; none when it asks for none.
Result<std::optional<PosDebtOffsetPlan>> plan_counter_offset(DbConn& conn, const Session& session,
                                                             const ReturnDraft& draft, double offset) {
  // Asking for no offset is a success that holds an empty optional, so the caller tests the Result
  // for a refusal first and the optional inside it afterwards.
  if (!(offset > 0)) return std::optional<PosDebtOffsetPlan>();
  const Json& body = draft.body;
  auto plan = validate_pos_debt_offset(conn, session.shopId, read_string_field(body, "contactId"),
                                       field_or_null(body, "time"), number_field(body, "netAmount"),
                                       number_field_or_nan(body, "moneyPay"), offset, true);
  if (!plan) return fail(plan.error());
  plan->shop = draft.shop;
  plan->typeOfMoneyId = clone_field_value(body, "typeOfMoneyId");
  return std::optional<PosDebtOffsetPlan>(std::move(*plan));
}

// The stock moves of the returned goods: back into stock at their cost. A
// rental's completion already brought its goods back, so a return of a
// rental moves only those the completion left out.
Json returned_stock_changes(const ReturnDraft& draft) {
  if (draft.ofRental) return rental_return_stock_changes(draft.lines, draft.products, false);
  return build_stock_in_changes(draft.lines, map_base_unit_products_of(draft.products));
}

}  // namespace

Result<ReturnOrderRequest> read_return_order_request(Json& body) {
  if (auto ok = trim_and_check_fields(body, kReturnBodyRules); !ok) return fail(ok.error());
  auto lines = take_and_validate_sell_lines(body, kReturnLineRules, 0);
  if (!lines) return fail(lines.error());
  if (any_line_without_quantity(*lines)) return fail_code("validate");
  if (refund_above_net_amount(body)) return fail_code("MONEY_PAY_NEED_SMALL_THAN_NET_AMOUNT");
  return ReturnOrderRequest{std::move(body), std::move(*lines)};
}

Result<Json> create_return_order(DbConn& conn, const Session& session, const ReturnOrderRequest& request,
                                 std::span<const EventListener> listeners) {
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  // The request is const, so the draft works on its own copies, which the steps below change and
  // finally move into the stored record.
  ReturnDraft draft{.body = request.body, .lines = request.lines, .shop = std::move(*shop)};
  Json& body = draft.body;
  body["shopId"] = session.shopId;
  // For the return of a sale this is a default: prepare_sold_order_return replaces it with the
  // sale's employee. The separate employeeId handed to the record below stays session.ownerId.
  body["employeeId"] = session.ownerId;
  // These are set before the prepare step because price_return works on the body as it stands
  // then.
  body["moneyDiscount"] = 0;
  body["moneyPromotion"] = 0;
  body["transportFee"] = 0;
  const std::string parent_id = return_parent_id(body);
  auto prepared = parent_id.empty() ? prepare_free_return(conn, session, draft)
                                    : prepare_sold_order_return(conn, session, parent_id, draft);
  if (!prepared) return fail(prepared.error());

  for (Json& line : draft.lines) line["kindOfOrder"] = kOrderKindReturn;
  body["orderId"] = generate_uuid();
  body["rewardPoint"] = make_json_number(compute_return_reward_points(body, draft.shop));
  // Has to be built while the draft still holds its lines and products, which are moved away
  // below.
  Json stock_changes = returned_stock_changes(draft);
  build_meta_products(body, draft.lines, draft.products);
  const double offset = number_field(body, "debtOffsetAmount");
  body.erase("debtOffsetAmount");
  body["extraInfo"] = draft.ofRental ? Json{{kRentalReturnMark, true}} : Json::object();
  // Runs after the prepare step, since for the return of a sale the contactId it reads is the one
  // copied from the sale. A refusal here comes before the return is written.
  auto plan = plan_counter_offset(conn, session, draft, offset);
  if (!plan) return fail(plan.error());
  Json context_base = *plan ? Json{{"posDebtOffsetHandled", true}} : Json::object();

  const Json contact = draft.contact;
  // After this call the draft's body, lines and products are moved from, and `body` refers to that
  // emptied draft; the code below reads the stored order instead.
  auto stored = create_return_order_record(conn, ReturnOrderDraft{.context = new_shop_record(session, context_base),
                                                                  .order = std::move(draft.body),
                                                                  .lines = std::move(draft.lines),
                                                                  .shopId = session.shopId,
                                                                  .employeeId = session.ownerId,
                                                                  .contact = contact,
                                                                  .shop = draft.shop,
                                                                  .products = std::move(draft.products),
                                                                  .stockChanges = std::move(stock_changes),
                                                                  .remaining = draft.remaining});
  if (!stored) return fail(stored.error());
  Json& order = stored->returnOrder;
  if (*plan) {
    auto booked = apply_pos_debt_offset(conn, order, contact, number_field(order, "moneyPay"), **plan,
                                        clone_field_value(order, "time"), session.ownerId);
    if (!booked) return fail(booked.error());
    // The payload was built before the booking, so it takes `order` again and listeners see any
    // change the booking made to it.
    stored->payload["returnOrder"] = order;
  }
  emit_event_with(listeners, conn, session, kCreateReturnOrder, stored->payload);
  return Json{{"returnOrder", std::move(order)}};
}

}  // namespace mirel

/*
 * Takes a create body to a stored sale or repair. Reading the request checks the fields and splits
 * the lines and the request id off the body. Creating then answers a repeat with the stored order,
 * or checks the desk, prepares the draft, plans the settlement, inserts the order, books the
 * settlement, frees the desk and runs the listeners. Errors after the insert are only returned, so
 * the caller has to roll back. A stock shortage is an outcome of its own and not an error.
 */
#include "modules/sell_order/sell_create.hpp"

#include <utility>

#include "base/phase_clock.hpp"
#include "text/codes.hpp"
#include "http/field_rules.hpp"
#include "modules/orders/client_request_id.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/sell_order/line_rules.hpp"
#include "modules/sell_order/order_body_rules.hpp"
#include "modules/sell_order/order_insert.hpp"
#include "modules/orders/order_records.hpp"
#include "modules/sell_order/retained_change.hpp"
#include "modules/sell_order/sale_draft.hpp"
#include "modules/sell_order/sale_settlement.hpp"
#include "modules/shop_settings/working_desk.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The base order rules without enableDelivery, then the create's own keys.
const std::vector<FieldRule>& create_rules() {
  // Built once, on the first call, and shared by later requests.
  static const std::vector<FieldRule> rules = [] {
    using K = FieldKind;
    std::vector<FieldRule> list;
    for (const FieldRule& rule : sell_order_body_rules()) {
      // Left out here so that the list holds a single rule for this key, the one added below.
      if (rule.name != "enableDelivery") list.push_back(rule);
    }
    list.insert(list.end(), {{"enableDelivery", K::BoolLike, true, false},
                             {"moneyPay", K::NonNegativeNumber, true, false},
                             {"moneyFromCustomer", K::NonNegativeNumber, true, false},
                             {"typeOfMoneyId", K::Text, true, false},
                             {"orderType", K::WholeNumber, false, false},
                             {"deskId", K::Number, false, false},
                             {"deskVersion", K::Text, false, false},
                             {"debtOffsetAmount", K::NonNegativeNumber, false, false},
                             {"keepExcessAsDebt", K::BoolLike, false, false},
                             {"expectedDebtPaymentAmount", K::NonNegativeNumber, false, false},
                             {"clientRequestId", K::Text, false, false},
                             {"einvoiceData", K::Object, false, true}});
    return list;
  }();
  return rules;
}

// A request seen before: its stored order, unless its kept cash is still
// being booked or the repeat asks for a debt offset the order never got. An
// id that an order of another kind (a rental) took is refused: "validate".
Result<std::optional<Json>> replayed_order(DbConn& conn, const Session& session, const std::string& order_id,
                                           const Json& body) {
  auto stored = load_sell_order_detail(conn, session.shopId, order_id);
  // A store error and an order not found both go back as they are; the caller takes an empty
  // result as leave to create.
  if (!stored || !*stored) return stored;
  const std::int64_t kind = integer_field(**stored, "kindOfOrder");
  if (kind != kOrderKindSale && kind != kOrderKindRepair) return fail_validate();
  if (auto settled = ensure_no_pending_retained_change(**stored); !settled) return fail(settled.error());
  // This works only on the body as it was sent: plan_sale_settlement later erases
  // debtOffsetAmount, but a replay is answered before that.
  if (replay_lacks_offset(body, **stored)) {
    return fail(make_invalid_data_error(
        "Đơn đã tồn tại nhưng chưa ghi nhận cấn trừ. Vui lòng đối soát giao dịch trước khi thao tác tiếp."));
  }
  return stored;
}

// An order from a working desk proves its copy of the desk is current by
// the desk's version; the desk row found is deleted with the create.
Result<std::optional<std::string>> check_working_desk(DbConn& conn, const Session& session, Json& body) {
  std::optional<std::string> desk_row;
  // With either key missing or falsy no desk is checked, and none is deleted after the create.
  if (truthy_field(body, "deskId") && truthy_field(body, "deskVersion")) {
    // The version is taken out of the body because it only serves this lookup and is not to be
    // stored with the order.
    Json version = std::move(body["deskVersion"]);
    body.erase("deskVersion");
    auto desk = select_first_row(conn, "WorkingDesks",
                                 {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("version", version)});
    if (!desk) return fail(desk.error());
    if (!*desk) return fail_code("DESK_CONFLICT_DATA");
    desk_row = read_string_field(**desk, "id");
  }
  // Comes after the check, so a negative id sent with a version still has to match a desk before
  // it is dropped from the order.
  if (number_field(body, "deskId") < 0) body.erase("deskId");
  return desk_row;
}

// Every check and derivation of the draft, up to its stock moves.
Result<std::optional<StockShortage>> prepare_sale(DbConn& conn, const Session& session, SaleDraft& draft,
                                                  const std::string& order_id) {
  // The result has three forms: an error for a refusal, a shortage when goods are missing, and an
  // empty value when the sale can go on.
  if (auto parties = load_sale_parties(conn, session, draft); !parties) return fail(parties.error());
  set_sale_basics(session, draft);
  if (auto checked = check_sale_offers_and_amounts(conn, session, draft); !checked) return fail(checked.error());
  if (auto costs = derive_sale_costs(conn, session, draft); !costs) return fail(costs.error());
  auto moves_stock = assign_sale_status_and_codes(conn, session, draft, order_id);
  if (!moves_stock) return fail(moves_stock.error());
  // Goods that do not leave now are not held against the stock limits, so such an order cannot end
  // in a shortage.
  if (!*moves_stock) return std::optional<StockShortage>();
  return derive_sale_stock_changes(draft);
}

}  // namespace

Result<CreateSellOrderRequest> read_create_sell_order_request(Json& body) {
  // Runs first, so the later steps read trimmed and checked values.
  if (auto ok = trim_and_check_fields(body, create_rules()); !ok) return fail(ok.error());
  // Only the boolean asks for an address; the text "true" still makes the
  // order a delivery (delivery_requested) without one.
  if (field_or_null(body, "enableDelivery") == true && !body.contains("addressToShip")) return fail_validate();
  auto lines = take_and_validate_sell_lines(body, kSellLineRules, 1);
  if (!lines) return fail(lines.error());
  // Must be read before the next statement moves the body away. The caller's body is left
  // moved-from once the request is built.
  std::optional<std::string> request_id = read_client_request_id(body);
  return CreateSellOrderRequest{std::move(body), std::move(*lines), std::move(request_id)};
}

OrderResult create_sell_order(DbConn& conn, const Session& session, const CreateSellOrderRequest& request,
                              std::span<const EventListener> listeners) {
  std::string order_id;
  if (request.clientRequestId) {
    // The same request id in the same shop gives the same order id, which is how a repeat finds
    // the order of the first attempt.
    order_id = derive_stable_uuid(*request.clientRequestId, session.shopId);
    auto replay = replayed_order(conn, session, order_id, request.body);
    if (!replay) return fail(replay.error());
    // A repeat ends here: nothing is inserted or booked again, and the listeners are not called.
    if (*replay) return OrderOutcome{Json{{"order", std::move(**replay)}}};
  } else {
    order_id = generate_uuid();
  }

  // The request is const, so the draft works on copies. The lines become a JSON list because
  // line_list() takes a reference to the array inside and would throw on another type.
  SaleDraft draft{.body = request.body, .lines = Json(request.lines)};
  // Checked before the preparation, so an outdated desk is refused before the shop's order-code
  // counter moves on.
  auto desk = check_working_desk(conn, session, draft.body);
  if (!desk) return fail(desk.error());
  auto shortage = prepare_sale(conn, session, draft, order_id);
  if (!shortage) return fail(shortage.error());
  // Returned before the insert, so no order is written for missing goods.
  if (*shortage) return OrderOutcome{std::move(**shortage)};

  // Copied now because the insert takes the body, while the booking still needs the time.
  Json time = clone_field_value(draft.body, "time");
  // Needs the prepared body, since it reads the type, kind and amounts. It must also come before
  // the insert, because it removes the request keys and adds the pending record to the body that
  // gets stored.
  auto settlement = plan_sale_settlement(conn, session.shopId, draft.shop, draft.body, request.clientRequestId);
  if (!settlement) return fail(settlement.error());
  // The body, lines, shop, products and stock moves are moved out of the draft and must not be
  // read from it again. The contact and employeeId are passed without a move because the booking
  // uses them.
  auto payload = insert_sell_order(conn, NewSellOrder{.context = new_shop_record(session, settlement->flags),
                                                      .time = time,
                                                      .order = std::move(draft.body),
                                                      .lines = std::move(draft.line_list()),
                                                      .shopId = session.shopId,
                                                      .employeeId = draft.employeeId,
                                                      .contact = draft.contact,
                                                      .shop = std::move(draft.shop),
                                                      .products = std::move(draft.products),
                                                      .stockChanges = std::move(draft.stockChanges)});
  if (!payload) return fail(payload.error());
  // The shop comes from the payload because the draft's row was moved away. The order is changed
  // in place there, so the listeners and the answer see the amounts after the booking.
  if (auto booked = book_sale_settlement(conn, *settlement, (*payload)["order"], draft.contact, (*payload)["shop"],
                                         time, draft.employeeId);
      !booked) {
    return fail(booked.error());
  }
  // The desk goes only after the order and its settlement have succeeded, and only if its version
  // was matched above.
  if (*desk) {
    if (auto freed = delete_desk_row(conn, **desk); !freed) return fail(freed.error());
  }
  {
    // The block limits the span, so the phase covers the listeners alone. They get the whole
    // payload and so must run before the order is moved out of it for the answer.
    PhaseSpan span(RequestPhase::Listeners);
    emit_event_with(listeners, conn, session, kCreateSellOrder, *payload);
  }
  return OrderOutcome{Json{{"order", std::move((*payload)["order"])}}};
}

}  // namespace mirel

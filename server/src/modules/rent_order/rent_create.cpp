/*
 * Turns a checked create body into a stored rental inside the caller's transaction. One RentDraft
 * is passed by reference through the steps, each filling in what later ones read: customer and
 * shop, then kind and times, payment lists, goods and amounts, and finally codes and status.
 * Nothing is written until write_rent_order, so a refusal before it leaves no lines or row behind.
 * The events are raised last, from the stored order, and for a handover the creation event goes
 * before the pickup event. A repeated client request leaves before the draft is built.
 */
#include "modules/rent_order/rent_create.hpp"

#include <utility>

#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/client_request_id.hpp"
#include "modules/rent_order/rent_body_rules.hpp"
#include "modules/orders/detail.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/meta_info.hpp"
#include "modules/orders/order_letters.hpp"
#include "modules/orders/order_profit.hpp"
#include "modules/orders/order_summaries.hpp"
#include "modules/orders/stock_changes.hpp"
#include "modules/orders/stock_limits.hpp"
#include "modules/orders/store.hpp"
#include "modules/rent_order/pay_summary.hpp"
#include "modules/rent_order/rent_amounts.hpp"
#include "modules/rent_order/rent_amount_check.hpp"
#include "modules/rent_order/rent_times.hpp"
#include "modules/rent_order/status_stamps.hpp"
#include "modules/orders/line_costs.hpp"
#include "modules/orders/order_codes.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/codes.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The two orderType values a rental can carry; they are kinds of order, not values of
// statusOfOrder, which become 4 and 2 respectively.
constexpr std::int64_t kHandedOver = 1;
constexpr std::int64_t kBookedAhead = 3;
// Ten minutes in milliseconds: how far an order's time may run ahead of the server clock before it
// counts as being in the future.
constexpr std::int64_t kFutureCreateSlackMillis = 600'000;

// A rental on its way to the store: the body becomes the SellOrders row.
struct RentDraft {
  // Starts as a copy of the request's body and is rewritten in place by the steps below, so the
  // order in which they run decides what each of them sees.
  Json body = {};
  std::vector<Json> lines = {};
  Json customer = {};
  Json shop = {};
  // Loaded by check_goods_and_money; the stock changes, the lines' attached products and the event
  // payloads are all built from it.
  Json products = {};
  // The employee sent with the order, else the session's owner; payment entries and lines take it
  // from here.
  std::string employeeId = {};
  bool handedOver = false;
  Json pickupTime = {};  // deliveringTime when truthy, else time
};

// orderType: absent or falsy is a booking; 2 (or anything but 1 and 3) is
// no rental kind.
Status set_order_type(RentDraft& draft) {
  // A sent 0, null or empty value counts as absent here and so means a booking, while 2 or 7 is
  // read as a number and refused below.
  const Json* sent = truthy_member_of(draft.body, "orderType");
  // The number is cut towards zero before it is compared, so 3.7 counts as 3; a value too large
  // for the integer type saturates and is then refused.
  const std::int64_t type = sent != nullptr ? saturating_trunc_to_i64(read_number_or_zero(sent)) : kBookedAhead;
  if (type != kHandedOver && type != kBookedAhead)
    return fail_invalid_data("Đơn thuê chỉ hỗ trợ Đặt trước hoặc Giao đồ ngay.");
  // Puts the integer in place of whatever was sent, so an absent orderType is stored as 3.
  draft.body["orderType"] = type;
  draft.handedOver = type == kHandedOver;
  return {};
}

// The kind, type, people and times of the order, in the order the rules
// read them.
Status set_order_basics(RentDraft& draft, const Session& session, std::int64_t now_ms) {
  // Needs draft.shop already loaded, because the time checks read it. It must run before
  // start_rent_payments, which uses the employee, the time and pickupTime set here.
  Json& body = draft.body;
  body["kindOfOrder"] = kOrderKindRent;
  if (auto typed = set_order_type(draft); !typed) return typed;
  if (draft.handedOver) {
    const Json now = millis_to_iso_text(now_ms);
    // A handover has a single moment: the first truthy one of time, deliveringTime and now is
    // written to both fields. With time absent and deliveringTime 09:00, both become 09:00.
    Json at = first_truthy_value({member_of(body, "time"), member_of(body, "deliveringTime"), &now}).value_or(now);
    body["time"] = at;
    body["deliveringTime"] = std::move(at);
  }
  // An absent or unreadable time gives no value and is not judged by the future check that
  // follows.
  const auto time = truthy_member_of(body, "time") != nullptr ? time_value_to_millis(body["time"]) : std::nullopt;
  // With the clock at 12:00:00.000, an order time of 12:10:00.000 still passes; one millisecond
  // later it needs allow_future_booking_time to agree.
  if (time && *time > now_ms + kFutureCreateSlackMillis && !allow_future_booking_time(body, now_ms))
    return fail_invalid_data("Thời gian tạo đơn không được phép ở tương lai!");
  const std::optional<std::string> sent = format_json_scalar(member_of(body, "employeeId"));
  draft.employeeId = sent && !sent->empty() ? *sent : session.ownerId;
  // The shop comes from the session and overwrites anything in the body, so a request cannot place
  // its order in another shop.
  body["shopId"] = session.shopId;
  body["employeeId"] = draft.employeeId;
  body["createdById"] = session.ownerId;
  if (auto ordered = check_rent_order_times(body, draft.shop, now_ms); !ordered) return ordered;
  // Read only after the handover branch has settled both times. A booking without deliveringTime
  // falls back to its order time, or to null when that is missing too.
  draft.pickupTime = pick_truthy_or(member_of(body, "deliveringTime"), field_or_null(body, "time"));
  return {};
}

// The money taken with the order: the deposit of a booking, or what is paid
// at a handover, each as the first entry of its list.
Status start_rent_payments(RentDraft& draft) {
  // Rebuilds the payment part of extraInfo from the one amount that applies to this kind of order,
  // so totals, lists and source map start out agreeing with each other. Later steps depend on this
  // having run, since the payment summary is rebuilt from these lists.
  Json& body = draft.body;
  const Json* extra = get_object_field(body, "extraInfo");
  if (extra == nullptr) return fail_validate();
  // Works on a copy and puts it back in one go at the end; the refusal above therefore leaves the
  // body's extraInfo as it was.
  Json x = *extra;
  const Json source = clone_field_value(body, "typeOfMoneyId");
  const Json employee = draft.employeeId;
  // One of the two amounts is forced to 0: a deposit sent with a handover is dropped, and so is a
  // pickup payment on a booking as far as extraInfo goes.
  const double deposit = draft.handedOver ? 0 : read_number_or_zero(member_of(x, "depositHoldDate"));
  const double at_pickup = draft.handedOver ? read_number_or_zero(member_of(body, "moneyFromCustomer")) : 0;
  const double net = number_field_or_nan(body, "netAmount");
  x["depositHoldDate"] = make_json_number(deposit);
  x["moneyCreate"] = make_json_number(deposit);
  Json deposits = Json::array();
  // A zero deposit leaves the list empty instead of adding an entry of 0; the pickup list below
  // follows the same rule.
  if (deposit > 0) deposits.push_back(make_rent_payment_entry(make_json_number(deposit), source, member_of(body, "time"), employee));
  x["depositHoldDatePays"] = std::move(deposits);
  Json pickups = Json::array();
  if (draft.handedOver && number_field(body, "moneyFromCustomer") > 0)
    pickups.push_back(make_rent_payment_entry(body["moneyFromCustomer"], source, &draft.pickupTime, employee));
  x["pickupPays"] = std::move(pickups);
  x["moneyPickup"] = make_json_number(at_pickup);
  // What was taken beyond the order's net amount is held as warrant. Paying 700 on a net of 500
  // gives 200; a deposit of 300 on 500 gives -200, stored as 0. A net that is not a number also
  // ends as 0, because the comparison is then false.
  const double warrant = (draft.handedOver ? at_pickup : deposit) - net;
  x["depositWarrant"] = make_json_number(warrant > 0 ? warrant : 0);
  // Names a money source only for an amount that was really taken, so a missing key means no money
  // of that kind.
  Json sources = Json::object();
  if (deposit > 0) sources["moneyCreate"] = source;
  if (at_pickup > 0) sources["moneyPickup"] = source;
  x["mapTypeOfMoney"] = std::move(sources);
  // Nothing has been given back on a new rental, so the cashback figures are reset and the
  // completion's fields removed, whatever the client sent in them.
  x["cashback"] = 0;
  x["arrayCashback"] = Json::array();
  x.erase("needReturnMoney");
  x.erase("moneyComplete");
  body["extraInfo"] = std::move(x);
  // Must follow the assignment of extraInfo: the summary is worked out from the body, and run
  // earlier it would read the client's version.
  write_rent_pay_summary_fields(body, rebuild_rent_pay_summary(body));
  return {};
}

// The goods and the money: the products exist, the campaigns, the points
// and the amounts are exact; then each line's cost and share of the money.
Status check_goods_and_money(DbConn& conn, const Session& session, RentDraft& draft) {
  // Fills draft.products, which all the steps below read; existence is checked before amounts, so
  // a missing product is reported as such and not as a wrong sum.
  auto products = load_line_products(conn, session.shopId, draft.lines);
  if (!products) return fail(products.error());
  draft.products = std::move(*products);
  if (auto exist = check_line_products_exist(conn, draft.lines, draft.products); !exist) return exist;
  if (auto offers = check_rent_offers_and_amounts(draft.body, draft.lines, draft.shop, draft.customer, nullptr);
      !offers)
    return offers;
  build_order_meta_info(draft.body, draft.lines, draft.products);
  // Costs are set on the lines before the profit is worked out from the same lines two steps on.
  set_line_cost_prices(draft.lines, draft.products);
  set_order_profit(draft.body, allocate_rent_amounts_to_lines(draft.lines, draft.products, draft.body));
  // The summary is written a second time because the body has since gone through the offer, meta
  // info and profit steps.
  write_rent_pay_summary_fields(draft.body, rebuild_rent_pay_summary(draft.body));
  return fill_lines_from_products(draft.lines, draft.products);
}

// The stock moves of the goods a handover takes out.
Json rent_out_changes(const RentDraft& draft) {
  // Used both for the stock check and for the pickup event's inventoryData, so the quantities that
  // were checked are worked out the same way as those announced.
  return build_stock_out_changes(draft.lines, map_base_unit_products_of(draft.products));
}

// Ids, codes, status and the figures the order takes from its lines and
// customer.
Status stamp_new_rent(DbConn& conn, const Session& session, RentDraft& draft, const std::string& order_id,
                      std::int64_t status) {
  // Runs after the goods and stock checks, so no order code is generated for a request they
  // refuse.
  Json& body = draft.body;
  body["orderId"] = order_id;
  if (uses_order_code_option(draft.shop)) {
    auto code = generate_order_code(conn, draft.shop, kOrderKindRent);
    if (!code) return fail(code.error());
    body["optionOrderCode"] = std::move(*code);
  }
  body["orderCode"] = "CT-" + random_order_letters();
  // The status has to be the one create_rent_order chose, since the actor stamp, trackingTime and
  // changeStatusTime are all tied to it.
  body["statusOfOrder"] = status;
  body["metaInfo"] = stamp_status_actor(body, status, session.ownerId);
  body["rewardPoint"] = make_json_number(compute_rent_reward_points(body, draft.shop, draft.customer, std::nullopt));
  // A handover enters its status when the goods leave, a booking when it is made.
  const Json status_time = draft.handedOver ? draft.pickupTime : clone_field_value(body, "time");
  body["noQuantity"] = make_json_number(total_rent_line_quantity(draft.lines));
  body["noProduct"] = count_line_products(draft.lines);
  // The visit this order makes is counted in: a customer with 4 visits so far gets turnVisit 5.
  body["turnVisit"] = make_json_number(number_field(draft.customer, "numberOfVisit") + 1);
  body["changeStatusTime"] = status_time;
  // The history starts with a single entry keyed by the status as text, "4" for a handover or "2"
  // for a booking.
  body["trackingTime"] = Json{{std::to_string(status), status_time}};
  const Json& c = draft.customer;
  // Comes after both codes are set, since they are part of the searchable text along with the
  // customer's phone, code and name.
  body["textSearch"] = normalize_search_text(
      {format_json_scalar(member_of(body, "optionOrderCode")), read_string_field(body, "orderCode"),
       format_json_scalar(member_of(c, "phone")), format_json_scalar(member_of(c, "contactCode")),
       format_json_scalar(member_of(c, "fullName"))});
  return {};
}

// Lines first, then the row; the answer's order is the row read back with
// its lines and customer.
Result<Json> write_rent_order(DbConn& conn, const Session& session, RentDraft& draft, std::int64_t status) {
  // Expects a fully stamped body: the order id and changeStatusTime are copied from it to the
  // lines' owner record. A failure at either insert is returned, and the caller's transaction
  // takes back lines already written.
  Json& body = draft.body;
  const std::string order_id = read_string_field(body, "orderId");
  const std::string contact_id = read_string_field(body, "contactId");
  const Json time = clone_field_value(body, "time");
  const LineOwner owner{.shopId = session.shopId,
                        .orderId = order_id,
                        .employeeId = draft.employeeId,
                        .contactId = contact_id,
                        .time = time,
                        .changeStatusTime = body["changeStatusTime"],
                        .orderStatus = status,
                        .kindOfOrder = kOrderKindRent};
  if (auto written = insert_order_lines(conn, owner, draft.lines); !written) return fail(written.error());
  body["typeOfMoneyIds"] = rebuild_rent_pay_summary(body).typeOfMoneyIds;
  auto stored = insert_row(conn, "SellOrders", body);
  if (!stored) return fail(stored.error());
  // Products join the lines only after these have been inserted, so they reach the answer and the
  // event payloads but not the line rows written above.
  attach_line_products(draft.lines, draft.products);
  (*stored)["SellLines"] = Json(draft.lines);
  (*stored)["Contact"] = draft.customer;
  return stored;
}

// kProcessPickupRentOrder of goods handed over with the order.
Json pickup_payload(const RentDraft& draft, const Session& session, const Json& order, const Json& context) {
  // Takes its figures from the stored order and not the draft's body, so the listeners get the
  // amounts as they were saved.
  const RentPaySummary summary = rebuild_rent_pay_summary(order);
  const Json* sources = get_object_field(summary.extraInfo, "mapTypeOfMoney");
  // No source is listed under moneyPickup when nothing was paid at pickup; the payload then falls
  // back to the order's own typeOfMoneyId.
  const Json* pickup_source = sources != nullptr ? member_of(*sources, "moneyPickup") : nullptr;
  const Json picked = make_json_number(summary.pickupTotal);
  return Json{{"moneyPayAfter", make_json_number(summary.moneyPay)},
              {"order", order},
              {"contactId", clone_field_value(order, "contactId")},
              {"moneyFromCustomer", picked},
              {"customer", draft.customer},
              {"time", draft.pickupTime},
              {"moneyPickup", picked},
              {"typeOfMoneyId", pick_truthy_or(pickup_source, field_or_null(order, "typeOfMoneyId"))},
              {"employeeId", clone_field_value(order, "employeeId")},
              {"mapProducts", draft.products},
              {"shopId", session.shopId},
              {"newStatus", kRentRenting},
              {"oldStatus", kRentRenting},
              {"inventoryData", rent_out_changes(draft)},
              {"shop", draft.shop},
              {"contextData", context}};
}

// Stores the customer in the draft but returns the shop, which the caller must put there itself.
// The customer is looked up first, so an unknown contact is refused before a missing shop.
Result<Json> load_rent_parties(DbConn& conn, const Session& session, RentDraft& draft) {
  auto customer = find_contact_by_id(conn, session.shopId, read_string_field(draft.body, "contactId"), true);
  if (!customer) return fail(customer.error());
  if (!*customer) return fail_code("NOT_EXIST_CUSTOMER");
  draft.customer = std::move(**customer);
  return find_shop_or_not_auth(conn, session.shopId);
}

}  // namespace

// Moves from the body it is given, so the caller must not use that afterwards; the request id is
// read out before the move for the same reason.
Result<CreateRentOrderRequest> read_create_rent_order_request(Json& body) {
  auto lines = validate_rent_order_body(body, false);
  if (!lines) return fail(lines.error());
  std::optional<std::string> request_id = read_client_request_id(body);
  return CreateRentOrderRequest{std::move(body), std::move(*lines), std::move(request_id)};
}

// The order of steps matters: the replay check precedes every other lookup, the checks precede the
// writes, and the writes precede the events.
OrderResult create_rent_order(DbConn& conn, const Session& session, const CreateRentOrderRequest& request,
                              std::span<const EventListener> listeners) {
  const std::int64_t now_ms = get_now_millis();
  std::string order_id;
  if (request.clientRequestId) {
    // The id depends on the client's id and the shop alone, so a retry arrives at the same order
    // id without a separate table of requests.
    order_id = derive_stable_uuid(*request.clientRequestId, session.shopId);
    auto stored = load_order_detail(conn, session.shopId, order_id, true);
    if (!stored) return fail(stored.error());
    // Only a rental answers its repeat; an id a sale already took is refused.
    if (*stored && integer_field(**stored, "kindOfOrder") != kOrderKindRent) return fail_validate();
    // Answered before customer, times or stock are looked at, so a retry succeeds even if the
    // first attempt used up the last of the goods.
    if (*stored) return OrderOutcome{Json{{"order", std::move(**stored)}}};
  } else {
    order_id = generate_uuid();
  }

  RentDraft draft{.body = request.body, .lines = request.lines};
  auto shop = load_rent_parties(conn, session, draft);
  if (!shop) return fail(shop.error());
  draft.shop = std::move(*shop);
  if (auto basics = set_order_basics(draft, session, now_ms); !basics) return fail(basics.error());
  if (auto paid = start_rent_payments(draft); !paid) return fail(paid.error());
  if (auto checked = check_goods_and_money(conn, session, draft); !checked) return fail(checked.error());
  std::int64_t status = kRentDepositHeld;
  // Stock is checked for a handover alone, as a booking takes nothing out yet.
  if (draft.handedOver) {
    const Json base = map_base_unit_products_of(draft.products);
    // A shortage is returned as an outcome with its own payload and not as an error code; nothing
    // has been written at this point.
    if (auto shortage = check_stock_limits(base, rent_out_changes(draft), draft.lines))
      return OrderOutcome{std::move(*shortage)};
    status = kRentRenting;
  }
  if (auto stamped = stamp_new_rent(conn, session, draft, order_id, status); !stamped) return fail(stamped.error());
  auto order = write_rent_order(conn, session, draft, status);
  if (!order) return fail(order.error());

  // Built once and given to both events, so their listeners share the same context data.
  const Json context = new_shop_record(session, Json::object());
  emit_event_with(listeners, conn, session, kCreateRentOrder,
                  Json{{"order", *order},
                       {"customer", draft.customer},
                       {"shop", draft.shop},
                       {"mapProducts", draft.products},
                       {"contextData", context}});
  // Raised second, so the creation listeners have run by the time the pickup is booked. The order
  // is moved into the answer only after this, because both payloads read it.
  if (draft.handedOver)
    emit_event_with(listeners, conn, session, kProcessPickupRentOrder, pickup_payload(draft, session, *order, context));
  return OrderOutcome{Json{{"order", std::move(*order)}}};
}

}  // namespace mirel

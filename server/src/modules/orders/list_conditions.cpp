/*
 * Translates the read parameters of the order lists into store filters and sort terms. The two
 * list builders start from shop and kind and append one filter per parameter that is present,
 * sharing the small append functions; the caller's vector collects them. Choices within one key,
 * such as several payment words, are gathered into a single OR group. Because an OR group without
 * members matches no order, the callers check for a non-empty list before asking for one.
 */
#include "modules/orders/list_conditions.hpp"

#include <string>

#include "schema/model.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// Lower bound used with "greater than", so an appointmentTime equal to this text, like a null one,
// does not count as set.
constexpr const char* kTimeNotSet = "1970-01-01T00:00:00.000Z";

bool has_word(const std::vector<std::string>& words, std::string_view word) {
  for (const std::string& w : words)
    if (w == word) return true;
  return false;
}

// One OR group of the `appointmentStatus` words against the start of the
// local day (`startOfToday`). The day bound is compared as text, as the
// stored times are; a `startOfToday` that gives no time compares as "".
StoreFilter appointment_status_conditions(const Json& filter) {
  // With the empty text as bound, "expired" finds nothing, since no text sorts below it, and
  // "waiting" accepts every stored text.
  const std::string today = normalize_time_value(field_or_null(filter, "startOfToday")).value_or("");
  // The statuses shared by "expired" and "waiting"; "done" uses a separate set, so an order in
  // status 5 is never expired, however old its appointment.
  const std::vector<Json> open = {4, 1, 2};
  std::vector<StoreFilter> any;
  for (const std::string& word : read_string_list(member_of(filter, "appointmentStatus"))) {
    if (word == "none") {
      any.push_back(F::IsNull("appointmentTime"));
    } else if (word == "done") {
      any.push_back(F::And({F::Gt("appointmentTime", kTimeNotSet), F::In("statusOfOrder", {5, 3, 6})}));
    } else if (word == "expired") {
      // Needs both bounds: without the lower one, orders whose time equals kTimeNotSet would count
      // as expired, as that text sorts before any present day.
      any.push_back(F::And({F::Gt("appointmentTime", kTimeNotSet), F::Raw("\"appointmentTime\" < ?", {today}),
                            F::In("statusOfOrder", open)}));
    } else if (word == "waiting") {
      any.push_back(F::And({F::Raw("\"appointmentTime\" >= ?", {today}), F::In("statusOfOrder", open)}));
    }
  }
  return F::Or(std::move(any));
}

// The time column of the current list: `time` for timeType "created".
FieldName time_column(const Json& filter) {
  // Anything but "created", a missing timeType included, selects changeStatusTime. The range and
  // the sort of the V34 list both ask here, so they work on the same column.
  return field_or_null(filter, "timeType") == "created" ? FieldName("time") : FieldName("changeStatusTime");
}

// Time range of the current list: a timeFilter object whose label is not
// "all" and whose two ends both read as times.
void append_time_range(const Json& filter, std::vector<StoreFilter>& out) {
  const std::optional<FilterTimeRange> range = filter_time_range(filter);
  if (!range) return;
  out.push_back(F::Ge(time_column(filter), range->start));
  out.push_back(F::Le(time_column(filter), range->end));
}

// Rows 7 to 16 of the current list: the filter object's own keys.
void append_filter_keys(const SellOrderListParams& params, std::vector<StoreFilter>& out) {
  const Json& filter = params.filter;
  // Applied only when the list is for the single kind 1; for other kinds the key is ignored.
  if (params.single_kind() == 1) append_in(filter, "orderType", "orderType", out);
  append_has_any(filter, "typeOfMoneyIds", "typeOfMoneyIds", out);
  append_in(filter, "employee", "employeeId", out);
  append_in(filter, "einvoiceStatus", "einvoiceStatus", out);
  append_label_conditions(filter, out);
  append_offer_conditions(filter, out);
  append_has_any(filter, "productIds", "productIds", out);
  // Without this check an empty or missing list would add an empty OR group and hide every order,
  // where it should not filter at all.
  if (nonempty_array_member(filter, "paymentStatus")) out.push_back(payment_status_conditions(filter));
  if (nonempty_array_member(filter, "appointmentStatus")) out.push_back(appointment_status_conditions(filter));
}

// The sub-status condition of a repair list in status "4".
bool wants_sub_status(const SellOrderListParams& params) {
  return params.single_kind() == 2 && params.status_text == "4" && params.sub_status.has_value();
}
StoreFilter sub_status_condition(const SellOrderListParams& params) {
  // Text that is no integer reads as 0: "3" asks for sub-status 3, "abc" for 0. The dereference
  // relies on wants_sub_status having been true.
  return F::Eq("subStatus", parse_signed_integer_text(*params.sub_status).value_or(0));
}

}  // namespace

std::optional<FilterTimeRange> filter_time_range(const Json& filter) {
  const Json& range = field_or_null(filter, "timeFilter");
  if (!range.is_object() || field_or_null(range, "timeLabel") == "all") return std::nullopt;
  auto start = normalize_time_value(field_or_null(range, "startTime"));
  auto end = normalize_time_value(field_or_null(range, "endTime"));
  // One unreadable end drops the whole range; a range open on one side is never built.
  if (!start || !end) return std::nullopt;
  return FilterTimeRange{std::move(*start), std::move(*end)};
}

void append_in(const Json& filter, std::string_view key, FieldName column, std::vector<StoreFilter>& out) {
  if (const Json* list = nonempty_array_member(filter, key)) out.push_back(F::In(column, read_array_items(list)));
}
void append_has_any(const Json& filter, std::string_view key, FieldName column, std::vector<StoreFilter>& out) {
  if (const Json* list = nonempty_array_member(filter, key)) out.push_back(F::HasAny(column, read_array_items(list)));
}

void append_offer_conditions(const Json& filter, std::vector<StoreFilter>& out) {
  const Json& set_offer = field_or_null(filter, "setOffer");
  // Only a real boolean false means "without offers". A missing or null setOffer passes this test
  // and ends at the truthiness check below, adding nothing.
  if (set_offer.is_boolean() && !set_offer.get<bool>()) {
    out.push_back(F::Eq("discountValue", 0));
    out.push_back(F::IsNull("promotionId"));
    out.push_back(F::IsNull("redeemId"));
    return;
  }
  const Json* values = nonempty_array_member(filter, "offerValues");
  if (!is_value_truthy(set_offer) || !values) return;
  const std::vector<std::string> words = read_string_list(values);
  std::vector<StoreFilter> any;
  if (has_word(words, "discount")) any.push_back(F::Gt("discountValue", 0));
  if (has_word(words, "promotion")) any.push_back(F::IsNotNull("promotionId"));
  if (has_word(words, "redeem")) any.push_back(F::IsNotNull("redeemId"));
  out.push_back(F::Or(std::move(any)));
}

void append_label_conditions(const Json& filter, std::vector<StoreFilter>& out) {
  // A non-empty labels list wins, and setLabel is then not looked at.
  if (nonempty_array_member(filter, "labels")) return append_has_any(filter, "labels", "labelIds", out);
  const Json& set_label = field_or_null(filter, "setLabel");
  if (set_label.is_boolean() && !set_label.get<bool>()) out.push_back(F::Raw("\"labelIds_n\" IN (0, -1)"));
}

StoreFilter kind_of_order_condition(const Json& kind) {
  return kind.is_array() ? F::In("kindOfOrder", read_array_items(&kind)) : F::Eq("kindOfOrder", kind);
}

StoreFilter payment_status_conditions(const Json& filter) {
  std::vector<StoreFilter> any;
  for (const Json& item : array_field_or_empty(filter, "paymentStatus")) {
    if (item == "Completed") {
      // An order of 100 with 100 paid is "Completed", with 0 paid "NotYet", with 40 paid "APart".
      // An order of 0 with nothing paid is "Completed" only, as "NotYet" asks for a positive
      // netAmount.
      any.push_back(F::Raw("\"netAmount\" = \"moneyPay\""));
    } else if (item == "NotYet") {
      any.push_back(F::And({F::Eq("moneyPay", 0), F::Gt("netAmount", 0)}));
    } else if (item == "APart") {
      any.push_back(F::And({F::Gt("moneyPay", 0), F::Raw("\"netAmount\" != \"moneyPay\"")}));
    }
  }
  return F::Or(std::move(any));
}

std::vector<StoreFilter> sell_order_list_v34_conditions(std::string_view shop_id, const SellOrderListParams& params,
                                                        OrderTextPath text_path) {
  std::vector<StoreFilter> out{F::Eq("shopId", std::string(shop_id)), kind_of_order_condition(params.kind)};
  if (!params.contact_id.empty()) out.push_back(F::Eq("contactId", params.contact_id));
  append_time_range(params.filter, out);
  if (params.has_text) out.push_back(sell_order_text_condition(params.search, text_path));
  append_in(params.filter, "source", "source", out);
  append_filter_keys(params, out);
  return out;
}

void append_sell_order_status_conditions(const SellOrderListParams& params, std::vector<StoreFilter>& out) {
  out.push_back(params.status ? F::Eq("statusOfOrder", *params.status) : F::NotIn("statusOfOrder", {3, 6}));
  // The literal text "undefined" counts as no sub-status here; passed on, it would read as 0 and
  // narrow the page to that value.
  if (wants_sub_status(params) && *params.sub_status != "undefined") out.push_back(sub_status_condition(params));
}

std::vector<StoreOrder> sell_order_list_v34_order(const SellOrderListParams& params) {
  return order_list_sort_terms(params, time_column(params.filter));
}

std::vector<StoreOrder> order_list_sort_terms(const SellOrderListParams& params, FieldName time_column) {
  // The row id last: orders of one time come in the order they were stored
  // (the latest first when descending), whichever index the statement reads;
  // as a tie-break only, so the page keeps the index its conditions choose.
  if (params.sort_by == "time") return {{time_column, params.sort_desc}, row_id_tie_order(params.sort_desc)};
  // The requested name reaches the statement only through a field found in the model, so an
  // unknown name falls back to time and cannot become SQL text.
  const Field* field = lookup_model("SellOrders").find_field(params.sort_by);
  // A JSON-like field has no column of its name to sort on.
  const FieldName first = field && !field->is_json_like() ? FieldName(field->name) : FieldName("time");
  // In the fallback case the first two terms are both time; the repeat does not change the order.
  return {{first, params.sort_desc}, {"time", params.sort_desc}, row_id_tie_order(params.sort_desc)};
}

SellOrderListConditions sell_order_list_conditions(std::string_view shop_id, const SellOrderListParams& params,
                                                   OrderTextPath text_path) {
  SellOrderListConditions out;
  std::vector<StoreFilter>& f = out.filters;
  f = {F::Eq("shopId", std::string(shop_id)), kind_of_order_condition(params.kind)};
  if (params.status) {
    f.push_back(F::Eq("statusOfOrder", *params.status));
    // Set only by the main status: a sub-status condition alone leaves the flag false.
    out.by_status = true;
  }
  if (wants_sub_status(params)) f.push_back(sub_status_condition(params));
  if (params.start_time && params.end_time) {
    // Decided by the status text as received: "0" ranges over time, every other text, with or
    // without a parsed status, over changeStatusTime.
    const FieldName column = params.status_text == "0" ? FieldName("time") : FieldName("changeStatusTime");
    f.push_back(F::Ge(column, *params.start_time));
    f.push_back(F::Le(column, *params.end_time));
  }
  if (!params.contact_id.empty()) f.push_back(F::Eq("contactId", params.contact_id));
  if (params.has_text) f.push_back(sell_order_text_condition(params.search, text_path));
  append_in(params.filter, "source", "source", f);
  append_has_any(params.filter, "typeOfMoneyIds", "typeOfMoneyIds", f);
  append_in(params.filter, "employee", "employeeId", f);
  if (nonempty_array_member(params.filter, "paymentStatus")) f.push_back(payment_status_conditions(params.filter));
  return out;
}

}  // namespace mirel

/*
 * Turns the rent list's query into parameters, and those into the store conditions that both the
 * page and its first-page totals run on. The helpers here read the `filter` object of the
 * parameters and append to one vector, or leave it alone when their part of the filter is absent.
 * The appended conditions must all hold together, while the names given inside one overdue or
 * cashback filter are alternatives.
 */
#include "modules/rent_order/rent_list_filter.hpp"

#include <string>

#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/list_conditions.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// A range whose label is not "all" and whose two ends both read as times,
// on the columns of the filter's timeType; "rentRange" selects rentals
// whose period overlaps the range.
void append_rent_time_range(const Json& filter, std::vector<StoreFilter>& out) {
  const std::optional<FilterTimeRange> range = filter_time_range(filter);
  if (!range) return;
  const std::string type = read_string_field(filter, "timeType");
  // Two periods overlap when each starts no later than the other ends. A rental from the 3rd to
  // the 6th meets a range from the 5th to the 10th (3 <= 10 and 6 >= 5); one from the 1st to the
  // 4th does not (4 < 5). This case must come before the column lookup, which maps "rentRange" to
  // deliveringTime alone.
  if (type == "rentRange") {
    out.push_back(F::Le("deliveringTime", range->end));
    out.push_back(F::Ge("appointmentTime", range->start));
    return;
  }
  const FieldName column = rent_list_time_column(type);
  out.push_back(F::Ge(column, range->start));
  out.push_back(F::Le(column, range->end));
}

// Rentals overdue at `timeCheckExpired` (else the start of today): not
// picked up by their pickup time, or not back by their return time.
void append_expired_conditions(const Json& filter, std::vector<StoreFilter>& out) {
  const Json* kinds = nonempty_array_member(filter, "expiredStatus");
  if (!kinds) return;
  Json moment =
      first_truthy_value({member_of(filter, "timeCheckExpired")}).value_or(field_or_null(filter, "startOfToday"));
  // A moment that does not read as a time stays as it was given. The comparisons below are strict,
  // so a rental due exactly at the moment is not yet overdue.
  if (auto time = normalize_time_value(moment)) moment = *time;
  std::vector<StoreFilter> any;
  // Each kind brings its own status, so a rental cannot match both. Together with a cashback
  // filter nothing is left, as that one needs status 5 and these need 2 or 4.
  for (const std::string& kind : read_string_list(kinds)) {
    if (kind == "expiredPickup") {
      any.push_back(F::And({F::Eq("statusOfOrder", kRentDepositHeld), F::Lt("deliveringTime", moment)}));
    } else if (kind == "expiredReturn") {
      any.push_back(F::And({F::Eq("statusOfOrder", kRentRenting), F::Lt("appointmentTime", moment)}));
    }
  }
  out.push_back(F::Or(std::move(any)));
}

// Returned rentals by what is handed back of what was owed: "none",
// "full", "apart".
void append_cashback_conditions(const Json& filter, std::vector<StoreFilter>& out) {
  const Json* states = nonempty_array_member(filter, "cashbackStatus");
  if (!states) return;
  std::vector<StoreFilter> any;
  for (const std::string& state : read_string_list(states)) {
    // An unknown name gives -1 and adds no alternative.
    const int level = state == "none"    ? kReturnLevelNone
                      : state == "full"  ? kReturnLevelFull
                      : state == "apart" ? kReturnLevelPart
                                         : -1;
    if (level >= 0) any.push_back(F::And({F::Eq("statusOfOrder", kRentReturned), F::Eq("returnLevel", level)}));
  }
  out.push_back(F::Or(std::move(any)));
}

}  // namespace

SellOrderListParams read_rent_list_params(const Json& query) {
  SellOrderListParams out = read_sell_order_list_v34_params(query);
  out.kind = kOrderKindRent;
  // Without a status, list_rent_orders leaves out rejected and cancelled rentals instead of
  // matching one status.
  if (out.status && !parse_signed_integer_text(out.status_text)) out.status.reset();
  if (out.sort_by.empty()) out.sort_by = "time";
  if (read_string_field(query, "sortType").empty()) out.sort_desc = true;
  return out;
}

// list_rent_orders also hands this column to the page's sort terms, so a change here can move the
// order of the page as well as the range filter.
FieldName rent_list_time_column(std::string_view time_type) {
  if (time_type == "time" || time_type == "rentRange") return "deliveringTime";
  if (time_type == "created") return "time";
  if (time_type == "appointmentTime") return "appointmentTime";
  return "changeStatusTime";
}

// The status is left to the caller because the summary counts every status under these same
// conditions. Only `text_path` may differ between the summary and the page; the other conditions
// must stay equal, or the totals would describe other rentals than the page lists.
std::vector<StoreFilter> rent_list_conditions(std::string_view shop_id, const SellOrderListParams& params,
                                              OrderTextPath text_path) {
  const Json& filter = params.filter;
  std::vector<StoreFilter> out{F::Eq("shopId", std::string(shop_id)), F::Eq("kindOfOrder", kOrderKindRent)};
  append_rent_time_range(filter, out);
  if (!params.contact_id.empty()) out.push_back(F::Eq("contactId", params.contact_id));
  if (params.has_text) out.push_back(sell_order_text_condition(params.search, text_path));
  append_in(filter, "employee", "employeeId", out);
  append_label_conditions(filter, out);
  append_in(filter, "einvoiceStatus", "einvoiceStatus", out);
  append_has_any(filter, "productIds", "productIds", out);
  append_offer_conditions(filter, out);
  append_expired_conditions(filter, out);
  append_cashback_conditions(filter, out);
  return out;
}

}  // namespace mirel

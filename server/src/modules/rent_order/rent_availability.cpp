#include "modules/rent_order/rent_availability.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modules/rent_order/pay_summary.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// How long a returned unit waits, and the earliest return still listed.
struct ReadyRule {
  bool hours = false;
  std::int64_t now = 0;
  std::optional<std::int64_t> cutoff;  // none: no returned rental is listed
};

ReadyRule read_ready_rule(const Json& query) {
  ReadyRule rule;
  rule.now = get_now_millis();
  const std::optional<double> hours = read_int_prefix_field(query, "readyForRentAfterHours");
  std::optional<double> days = 1;
  if (member_of(query, "readyForRentAfterDays")) days = read_int_prefix_field(query, "readyForRentAfterDays");
  rule.hours = hours.has_value();
  const double now = static_cast<double>(rule.now);
  double cutoff = NAN;
  if (rule.hours)
    cutoff = now - *hours * 3'600'000.0;
  else if (days)
    cutoff = std::floor((now - *days * kDayMillis + kLocalOffsetMillis) / kDayMillis) * kDayMillis - kLocalOffsetMillis;
  if (!std::isfinite(cutoff)) return rule;
  // A cutoff beyond the calendar's years is now.
  const bool in_range = std::fabs(cutoff) < 9e18 && format_time_millis(static_cast<std::int64_t>(cutoff));
  rule.cutoff = in_range ? static_cast<std::int64_t>(cutoff) : rule.now;
  return rule;
}

// The lines of the product in the shop, any order: the product's own index
// bounds the work by its history, not by the shop's rentals.
Result<std::vector<Json>> select_product_lines(DbConn& conn, const Session& session, const std::string& product_id) {
  return select_rows(conn, "SellLines",
                     {.filters = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("productId", product_id)},
                      .columns = std::vector<FieldName>{"orderId", "quantity"}});
}

// Rows of SellOrders whose keys are among `ids` and that meet the other
// filters, read in batches of keys.
Result<std::vector<Json>> select_orders_by_keys(DbConn& conn, const std::vector<Json>& ids,
                                                const std::vector<StoreFilter>& others,
                                                const std::vector<FieldName>& columns) {
  std::vector<Json> orders;
  for (std::size_t start = 0; start < ids.size(); start += kStoreBatchSize) {
    const auto first = ids.begin() + static_cast<std::ptrdiff_t>(start);
    const auto last = ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), start + kStoreBatchSize));
    std::vector<StoreFilter> filters = {StoreFilter::In("orderId", std::vector<Json>(first, last))};
    filters.insert(filters.end(), others.begin(), others.end());
    auto batch = select_rows(conn, "SellOrders", {.filters = std::move(filters), .columns = columns});
    if (!batch) return fail(batch.error());
    std::move(batch->begin(), batch->end(), std::back_inserter(orders));
  }
  return orders;
}

// Of the given orders, the rentals of the shop listing the product that
// still hold units.
Result<std::vector<Json>> select_holding_rentals(DbConn& conn, const Session& session,
                                                 const RentAvailabilityRequest& request, const ReadyRule& rule,
                                                 const std::vector<Json>& ids) {
  StoreFilter returned = StoreFilter::Raw("0");
  if (rule.cutoff)
    returned = StoreFilter::And(
        {StoreFilter::Eq("statusOfOrder", 5), StoreFilter::Ge("changeStatusTime", millis_to_iso_text(*rule.cutoff))});
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("kindOfOrder", 3),
                                      StoreFilter::HasAny("productIds", {request.product_id}),
                                      StoreFilter::Or({StoreFilter::In("statusOfOrder", {4, 2}), std::move(returned)})};
  const std::string editing = format_json_scalar(member_of(request.query, "orderIdNeedUpdate")).value_or("");
  if (!editing.empty()) filters.push_back(StoreFilter::NotIn("orderId", {editing}));
  return select_orders_by_keys(
      conn, ids, filters,
      {"orderId", "time", "changeStatusTime", "deliveringTime", "appointmentTime", "statusOfOrder", "createdAt"});
}

// trackingTime of the returned rentals, the only ones that read it: reading
// a JSON field loads every stored leaf of its rows (payment lists and all),
// which bookings and rentals out need not pay for.
Status add_return_times(DbConn& conn, std::vector<Json>& orders) {
  std::unordered_map<std::string, Json*> returned;
  std::vector<Json> ids;
  for (Json& order : orders)
    if (integer_field(order, "statusOfOrder") == 5) {
      order["trackingTime"] = nullptr;
      std::string id = text_member(order, "orderId");
      if (returned.emplace(id, &order).second) ids.emplace_back(std::move(id));
    }
  auto read = select_orders_by_keys(conn, ids, {}, {"orderId", "trackingTime"});
  if (!read) return fail(read.error());
  for (Json& row : *read)
    if (auto it = returned.find(text_member(row, "orderId")); it != returned.end())
      (*it->second)["trackingTime"] = std::move(row["trackingTime"]);
  return {};
}

// Whether a rental out on rent is past its return appointment.
bool is_overdue(const Json& order, const ReadyRule& rule) {
  const std::optional<std::int64_t> due = instant_field(order, "appointmentTime");
  if (!due) return true;
  if (rule.hours) return *due < rule.now;
  // Availability counts days at UTC+7 whatever the shop's own offset.
  return local_day_start_millis(*due) < local_day_start_millis(rule.now);
}

// One taken period of a line, from its rental; adds what is out to `out`.
Json taken_period(const Json& line, const Json& order, const ReadyRule& rule, double& out) {
  Json time, back;
  switch (integer_field(order, "statusOfOrder")) {
    case 2:
      time = pick_truthy_or(member_of(order, "deliveringTime"),
                            pick_truthy_or(member_of(order, "time"), clone_field_value(order, "createdAt")));
      back = clone_field_value(order, "appointmentTime");
      break;
    case 4:
      time = clone_field_value(order, "changeStatusTime");
      if (!is_overdue(order, rule)) back = clone_field_value(order, "appointmentTime");
      out = quantity_sum(out, number_field(line, "quantity"));
      break;
    case 5: {
      const Json& tracking = field_or_null(order, "trackingTime");
      time = clone_field_value(tracking, "4");
      back = clone_field_value(tracking, "5");
      break;
    }
    default:
      break;
  }
  return Json{{"quantity", clone_field_value(line, "quantity")},
              {"time", std::move(time)},
              {"appointmentTime", std::move(back)}};
}

}  // namespace

Result<Json> rent_inventory_by_date(DbConn& conn, const Session& session, const RentAvailabilityRequest& request) {
  const ReadyRule rule = read_ready_rule(request.query);
  auto lines = select_product_lines(conn, session, request.product_id);
  if (!lines) return fail(lines.error());
  std::vector<Json> ids;
  {
    std::unordered_set<std::string> seen;
    for (const Json& line : *lines)
      if (std::string id = text_member(line, "orderId"); seen.insert(id).second) ids.emplace_back(std::move(id));
  }
  auto orders = select_holding_rentals(conn, session, request, rule, ids);
  if (!orders) return fail(orders.error());
  if (auto read = add_return_times(conn, *orders); !read) return fail(read.error());
  std::unordered_map<std::string, const Json*> by_id;
  for (const Json& order : *orders) by_id.emplace(text_member(order, "orderId"), &order);
  double out = 0;
  std::vector<std::pair<std::optional<std::int64_t>, Json>> periods;
  periods.reserve(lines->size());
  for (const Json& line : *lines) {
    auto order = by_id.find(text_member(line, "orderId"));
    if (order == by_id.end()) continue;
    Json period = taken_period(line, *order->second, rule, out);
    periods.emplace_back(instant_field(period, "time"), std::move(period));
  }
  // Lines without a readable time go last.
  std::stable_sort(periods.begin(), periods.end(),
                   [](const auto& a, const auto& b) { return a.first && (!b.first || *a.first < *b.first); });

  // Only the stock of the active product (find_active_product would load
  // every column and list of the row).
  auto product =
      select_rows(conn, "Products",
                  {.limit = 1,
                   .filters = {StoreFilter::Eq("active", true), StoreFilter::Eq("productId", request.product_id)},
                   .columns = std::vector<FieldName>{"noInventory"}});
  if (!product) return fail(product.error());
  if (product->empty()) return Json::object();
  Json taken = Json::array();
  for (auto& [at, period] : periods) taken.push_back(std::move(period));
  return Json{{"results", Json::array()},
              {"lines", std::move(taken)},
              {"noInventory", make_json_number(quantity_sum(out, number_field(product->front(), "noInventory")))}};
}

}  // namespace mirel

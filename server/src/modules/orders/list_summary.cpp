#include "modules/orders/list_summary.hpp"

#include <algorithm>
#include <string>

#include "modules/events/sell_order.hpp"
#include "modules/orders/status_totals.hpp"
#include "schema/model.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Folds a group into the one of the same cut status and sub-status, or
// appends it: the groups arrive in the order of their first stored row.
void add_group(std::vector<OrderStatusGroup>& out, const OrderStatusGroup& g) {
  for (OrderStatusGroup& o : out) {
    if (o.status != g.status || o.sub_status != g.sub_status) continue;
    o.count += g.count;
    o.net_amount += g.net_amount;
    o.money += g.money;
    o.no_product += g.no_product;
    o.no_quantity += g.no_quantity;
    return;
  }
  out.push_back(g);
}

// The repair list's tabs, in their order.
constexpr std::string_view kRepairTabs[] = {"00", "50", "5111", "40", "4111", "60", "6111", "20"};

// The tab of a repair group: status 5 and 6 under their digit, others under
// status and sub-status.
std::string repair_tab_of(const OrderStatusGroup& g) {
  const bool ended = g.status == kOrderCompleted || g.status == kOrderCancelled;
  return std::to_string(g.status) + (ended ? "0" : std::to_string(g.sub_status));
}

// Whether the summary of the groups depends on their order: the counters of
// statuses (or repair tabs) outside the fixed ones follow in the order of
// the groups, which only matters when there are two of them.
bool order_shows(const std::vector<OrderStatusGroup>& groups, bool by_sub_status) {
  int unlisted = 0;
  for (const OrderStatusGroup& g : groups) {
    const bool listed = by_sub_status ? std::ranges::find(kRepairTabs, repair_tab_of(g)) != std::end(kRepairTabs)
                                      : g.status >= 0 && g.status <= 6;
    if (!listed) ++unlisted;
  }
  return unlisted > 1;
}

bool is_closed(std::int64_t status) { return status == kOrderRejected || status == kOrderCancelled; }
bool is_booked(std::int64_t status) {
  return status == kOrderConfirmed || status == kOrderDelivering || status == kOrderCompleted;
}

SellOrderListSummary summarize_sales(const std::vector<OrderStatusGroup>& groups, const SellOrderListParams& params) {
  Json count_data = order_status_counters(groups);
  OrderStatusGroup totals;
  for (const OrderStatusGroup& g : groups) {
    const bool counted = params.status ? g.status == *params.status : !is_closed(g.status);
    if (counted) {
      totals.count += g.count;
      totals.no_product += g.no_product;
      totals.no_quantity += g.no_quantity;
    }
    if (params.status ? counted : is_booked(g.status)) {
      totals.net_amount += g.net_amount;
      totals.money += g.money;
    }
  }
  Json info = {{"count", make_json_number(totals.count)},
               {"totalNoProduct", make_json_number(totals.no_product)},
               {"totalNoQuantity", make_json_number(totals.no_quantity)},
               {"totalNetAmount", make_json_number(totals.net_amount)},
               {"totalMoneyPay", make_json_number(totals.money)}};
  Json meta = status_tab_meta(count_data, std::to_string(params.status.value_or(0)));
  return {std::move(count_data), std::move(info), std::move(meta)};
}

// Adds to a counter; a key that is missing or holds no number becomes null.
void add_count(Json& count_data, const std::string& key, double count) {
  auto it = count_data.find(key);
  if (it == count_data.end() || !it->is_number()) {
    count_data[key] = nullptr;
    return;
  }
  *it = make_json_number(it->get<double>() + count);
}

// Whether a repair group enters the totals: every group (amounts of the
// booked statuses only) with no tab chosen, every group of a chosen
// status 5 or 6, the one pair of status and sub-status otherwise.
struct RepairChoice {
  bool counted = false;
  bool summed = false;
};
// `has_sub`: a sub-status was asked for and read as `sub` (plain values: GCC
// 12 takes an optional made in a conditional for uninitialised here).
RepairChoice repair_choice(const OrderStatusGroup& g, const SellOrderListParams& params, bool has_sub,
                           std::int64_t sub) {
  if (!params.status) {
    const bool all = !has_sub || sub == 0;
    return {all, all && is_booked(g.status)};
  }
  const bool match = *params.status == kOrderCompleted || *params.status == kOrderCancelled
                         ? g.status == *params.status
                         : has_sub && g.status == *params.status && g.sub_status == sub;
  return {match, match};
}

SellOrderListSummary summarize_repairs(const std::vector<OrderStatusGroup>& groups, const SellOrderListParams& params) {
  Json count_data = Json::object();
  for (std::string_view tab : kRepairTabs) count_data[std::string(tab)] = 0;
  bool has_sub = false;
  std::int64_t sub = 0;
  if (params.sub_status) {
    if (auto parsed = parse_signed_integer_text(*params.sub_status)) {
      has_sub = true;
      sub = *parsed;
    }
  }
  OrderStatusGroup totals;
  for (const OrderStatusGroup& g : groups) {
    add_count(count_data, "00", g.count);
    add_count(count_data, repair_tab_of(g), g.count);
    const RepairChoice choice = repair_choice(g, params, has_sub, sub);
    if (choice.counted) totals.count += g.count;
    if (choice.summed) {
      totals.net_amount += g.net_amount;
      totals.money += g.money;
    }
  }
  Json info = {{"count", make_json_number(totals.count)},
               {"totalNetAmount", make_json_number(totals.net_amount)},
               {"totalMoneyPay", make_json_number(totals.money)}};
  Json meta = status_tab_meta(count_data, std::to_string(params.status.value_or(0)) + std::to_string(sub));
  return {std::move(count_data), std::move(info), std::move(meta)};
}

}  // namespace

// One grouped pass instead of a row per order: statuses read as numbers cut
// toward zero (null 0), groups in the order their first row was stored. The
// statement groups on the plain columns, so the shop's summary index
// (shopId, kindOfOrder, statusOfOrder, subStatus and the summed columns of a sale)
// answers it alone; the few groups whose cut values meet (5 and 5.0) are
// folded here. A list with no filter reads the kept totals instead
// (status_totals.hpp), unless their order (by status) could show.
Result<std::vector<OrderStatusGroup>> group_order_statuses(DbConn& conn, const std::vector<StoreFilter>& conditions,
                                                           bool by_sub_status, FieldName money_column) {
  auto kept = kept_order_status_groups(conn, conditions, by_sub_status, money_column);
  if (!kept) return fail(kept.error());
  if (*kept && !order_shows(**kept, by_sub_status)) return std::move(**kept);
  const WhereClause where = build_where_clause(lookup_model("SellOrders"), conditions);
  const std::string sub = by_sub_status ? "CAST(COALESCE(\"subStatus\", 0) AS INTEGER)" : "0";
  const std::string group = by_sub_status ? "\"statusOfOrder\", \"subStatus\"" : "\"statusOfOrder\"";
  auto st = store_statement(conn, "SELECT CAST(COALESCE(\"statusOfOrder\", 0) AS INTEGER), " + sub +
                                      ", COUNT(*), TOTAL(\"netAmount\"), TOTAL(\"" + std::string(money_column) +
                                      "\"), TOTAL(\"noProduct\"), "
                                      "TOTAL(\"noQuantity\") FROM \"SellOrders\"" +
                                      where.sql + " GROUP BY " + group + " ORDER BY MIN(rowid)");
  if (!st) return fail(st.error());
  st->bind_all(where.params);
  std::vector<OrderStatusGroup> out;
  while (true) {
    auto has = st->step();
    if (!has) return fail(has.error());
    if (!*has) return out;
    add_group(out, {st->int64(0), st->int64(1), static_cast<double>(st->int64(2)), st->real(3), st->real(4),
                    st->real(5), st->real(6)});
  }
}

Json order_status_counters(const std::vector<OrderStatusGroup>& groups) {
  Json count_data = {{"0", 0}, {"5", 0}, {"4", 0}, {"6", 0}, {"2", 0}, {"1", 0}, {"3", 0}};
  double open = 0;
  for (const OrderStatusGroup& g : groups) {
    count_data[std::to_string(g.status)] = make_json_number(g.count);
    if (!is_closed(g.status)) open += g.count;
  }
  count_data["0"] = make_json_number(open);
  return count_data;
}

Json status_tab_meta(const Json& count_data, const std::string& key) {
  auto it = count_data.find(key);
  if (it == count_data.end() || !it->is_number()) return nullptr;
  return Json{{"total", *it}};
}

Result<SellOrderListSummary> summarize_sell_order_statuses(DbConn& conn, const std::vector<StoreFilter>& conditions,
                                                           const SellOrderListParams& params, bool repair) {
  auto groups = group_order_statuses(conn, conditions, repair, "moneyPay");
  if (!groups) return fail(groups.error());
  return repair ? summarize_repairs(*groups, params) : summarize_sales(*groups, params);
}

}  // namespace mirel

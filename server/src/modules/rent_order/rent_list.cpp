#include "modules/rent_order/rent_list.hpp"

#include <array>
#include <string>
#include <vector>

#include "modules/events/rent_order.hpp"
#include "modules/rent_order/deposit_leaf_index.hpp"
#include "modules/rent_order/rent_deposit_totals.hpp"
#include "modules/rent_order/rent_list_filter.hpp"
#include "modules/orders/list_contacts.hpp"
#include "modules/orders/list_conditions.hpp"
#include "modules/orders/list_summary.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

constexpr std::array<FieldName, 3> kRentContactColumns = {"phone", "fullName", "contactId"};

bool rent_is_booked(std::int64_t status) {
  return status == kRentDepositHeld || status == kRentRenting || status == kRentReturned;
}

// The first five totals: over every status (money of the booked ones only),
// or over the chosen status.
Json rent_totals(const std::vector<OrderStatusGroup>& groups, const SellOrderListParams& params) {
  OrderStatusGroup t;
  for (const OrderStatusGroup& g : groups) {
    if (params.status && g.status != *params.status) continue;
    t.count += g.count;
    t.no_product += g.no_product;
    t.no_quantity += g.no_quantity;
    if (params.status || rent_is_booked(g.status)) {
      t.net_amount += g.net_amount;
      t.money += g.money;
    }
  }
  return {{"count", make_json_number(t.count)},
          {"totalNoProduct", make_json_number(t.no_product)},
          {"totalNoQuantity", make_json_number(t.no_quantity)},
          {"totalNetAmount", make_json_number(t.net_amount)},
          {"totalMoneyFromCustomer", make_json_number(t.money)}};
}

// countData, statisticInfo and meta of the first page.
Status add_rent_summary(DbConn& conn, const std::vector<StoreFilter>& conditions,
                        const std::vector<StoreFilter>& listed, const SellOrderListParams& params, Json& answer) {
  auto groups = group_order_statuses(conn, conditions, false, "moneyFromCustomer");
  if (!groups) return fail(groups.error());
  Json count_data = order_status_counters(*groups);
  Json info = rent_totals(*groups, params);
  // Only the statuses listed have deposits to sum: the chosen one, or any
  // the groups count.
  std::vector<OrderStatusGroup> summed = *groups;
  if (params.status) std::erase_if(summed, [&](const OrderStatusGroup& g) { return g.status != *params.status; });
  if (auto ok = add_rent_deposit_totals(conn, listed, summed, info); !ok) return ok;
  answer["meta"] = status_tab_meta(count_data, std::to_string(params.status.value_or(0)));
  answer["countData"] = std::move(count_data);
  answer["statisticInfo"] = std::move(info);
  return {};
}

// The page's conditions (the rentals' term written literally) and order:
// the default order ends in the plain row id, which the rentals' time index
// (kRentalTimeIndexName) holds after the time, so no sort is built.
StoreQuery rent_page_query(std::vector<StoreFilter> listed, const SellOrderListParams& params, FieldName time_column) {
  write_rental_term_literally(listed);
  std::vector<StoreOrder> order = order_list_sort_terms(params, time_column);
  if (order.size() == 2 && order[0].field.view() == "time") order[1] = row_id_order(params.sort_desc);
  return StoreQuery{.limit = kSellOrderListPageSize,
                    .offset = params.offset,
                    .filters = std::move(listed),
                    .order = std::move(order)};
}

}  // namespace

Result<Json> list_rent_orders(DbConn& conn, const Session& session, const Json& query) {
  const SellOrderListParams params = read_rent_list_params(query);
  auto text_path = params.has_text ? choose_order_text_path(conn, params.search) : OrderTextPath::ByRowId;
  if (!text_path) return fail(text_path.error());
  const StoreFilter listed_status = params.status ? F::Eq("statusOfOrder", *params.status)
                                                  : F::NotIn("statusOfOrder", {kRentRejected, kRentCancelled});
  Json answer = {{"orders", nullptr}, {"meta", nullptr}, {"countData", nullptr}, {"statisticInfo", nullptr}};
  if (params.first_page()) {
    // The summary and the deposit sums read the summary index, which holds
    // the text; the page walks an index by time that may not.
    const std::vector<StoreFilter> conditions =
        rent_list_conditions(session.shopId, params, text_path_on_text_index(*text_path));
    std::vector<StoreFilter> listed = conditions;
    listed.push_back(listed_status);
    if (auto ok = add_rent_summary(conn, conditions, listed, params, answer); !ok) return fail(ok.error());
  }
  std::vector<StoreFilter> listed = rent_list_conditions(session.shopId, params, *text_path);
  listed.push_back(listed_status);
  const FieldName time_column = rent_list_time_column(read_string_field(params.filter, "timeType"));
  auto rows = select_rows(conn, "SellOrders", rent_page_query(std::move(listed), params, time_column));
  if (!rows) return fail(rows.error());
  if (params.contact_id.empty()) {
    if (auto ok = attach_contacts_to_rows(conn, *rows, kRentContactColumns); !ok) return fail(ok.error());
  }
  answer["orders"] = Json(std::move(*rows));
  return answer;
}

}  // namespace mirel

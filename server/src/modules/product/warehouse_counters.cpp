/*
 * Computes the shop's stock overview by reading the matching product rows once and adding them up
 * in C++ instead of in SQL. serve_warehouse_counters builds the conditions and steps through the
 * statement, add_counter_row adds each row to a WarehouseTotals, and warehouse_data_of turns the
 * totals into the reply. An error on any row drops the totals, so a partial overview is not
 * returned.
 */
#include "modules/product/warehouse_counters.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modules/product/list_filter.hpp"
#include "modules/product/list_params.hpp"
#include "modules/product/product_list_query.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The columns of the counter query, in its order.
enum CounterColumn : int {
  // Counts from 0 like SQLite's result columns. A column added or moved here has to move in
  // kCounterSelect as well, or values are read from the wrong column.
  kCounterEnableInventory,
  kCounterOutOfStock,
  kCounterPricePromotion,
  kCounterNoInventory,
  kCounterNoStoreNotSale,
  kCounterNoArriving,
  kCounterNoReservation,
  kCounterUnitId,
  kCounterPriceCost,
  kCounterPublicOnWeb,
  kCounterOrderInGroup,
  kCounterPrice,
};

constexpr std::string_view kCounterSelect =
    "SELECT \"enableInventory\", \"outOfStock\", \"pricePromotion\", \"noInventory\", \"noStoreNotSale\", "
    "\"noArriving\", \"noReservation\", \"unitId\", \"priceCost\", \"publicOnWeb\", \"orderInGroup\", \"price\" "
    "FROM \"Products\"";

// Each row raises exactly one of stocking and out_of_stock, and exactly one of enable_inventory
// and disable_inventory, so either pair sums to units.
struct WarehouseTotals {
  std::int64_t units = 0, stocking = 0, out_of_stock = 0, arriving = 0, promotion = 0, no_price_cost = 0,
               public_on_web = 0, enable_inventory = 0, disable_inventory = 0;
  double cost = 0, quantity = 0, quantity_arriving = 0, reservation = 0, net_amount = 0;
};

// Lenient reads: a value of another storage type counts as null.
std::optional<double> counter_number(const Stmt& st, int column) {
  const int type = st.column_type(column);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return st.real(column);
  return std::nullopt;
}
// Stricter than counter_number: a number stored as a fraction type, even 1.0, counts as null here,
// so an enableInventory stored that way reads as not set.
std::optional<std::int64_t> counter_integer(const Stmt& st, int column) {
  if (st.column_type(column) == SQLITE_INTEGER) return st.int64(column);
  return std::nullopt;
}
template <class T>
bool set_and_not_zero(const std::optional<T>& value) {
  return value && *value != 0;
}

// The three reads that can fail come first, so a failing row has not touched the totals.
Status add_counter_row(const Stmt& st, WarehouseTotals& totals) {
  auto promotion = st.optional_real(kCounterPricePromotion);
  if (!promotion) return fail(promotion.error());
  auto unit_id = st.optional_int64(kCounterUnitId);
  if (!unit_id) return fail(unit_id.error());
  auto order_in_group = st.optional_int64(kCounterOrderInGroup);
  if (!order_in_group) return fail(order_in_group.error());
  const std::optional<double> price_cost = counter_number(st, kCounterPriceCost);

  if (set_and_not_zero(counter_integer(st, kCounterEnableInventory))) {
    const double inventory = counter_number(st, kCounterNoInventory).value_or(0);
    const std::optional<double> held_back = counter_number(st, kCounterNoStoreNotSale);
    // Stock has to exceed the held-back amount: with 5 held back, 5 in stock is out of stock and 6
    // is in stock. Without a held-back value anything above 0 is in stock.
    const bool in_stock = held_back ? inventory > *held_back : inventory > 0;
    ++(in_stock ? totals.stocking : totals.out_of_stock);
    // The other units of a product describe the same goods, so adding them would count stock
    // twice: 24 single pieces are also 2 boxes of 12. A null unitId does not equal 0 and is left
    // out.
    if (*unit_id == 0) {
      totals.cost += price_cost.value_or(0) * inventory;
      totals.quantity += inventory;
      // A promotion price that is set and not 0 replaces the price: 3 in stock at price 10 with
      // promotion 8 add 24, and without a promotion 30.
      const double sale_price =
          set_and_not_zero(*promotion) ? **promotion : counter_number(st, kCounterPrice).value_or(0);
      totals.net_amount += sale_price * inventory;
    }
    const std::optional<double> arriving = counter_number(st, kCounterNoArriving);
    totals.quantity_arriving += arriving.value_or(0);
    if (set_and_not_zero(arriving)) ++totals.arriving;
    ++totals.enable_inventory;
  } else {
    // Without stock keeping the outOfStock mark alone decides, and any stored noInventory is
    // ignored.
    ++(set_and_not_zero(counter_number(st, kCounterOutOfStock)) ? totals.out_of_stock : totals.stocking);
    ++totals.disable_inventory;
  }
  totals.reservation += counter_number(st, kCounterNoReservation).value_or(0);
  if (set_and_not_zero(*promotion)) ++totals.promotion;
  // A cost of 0 counts as missing, just like null.
  if (!set_and_not_zero(price_cost)) ++totals.no_price_cost;
  // update_group numbers a group's rows from 1 across all its classifies, so one row stands for
  // the whole group.
  if (set_and_not_zero(counter_number(st, kCounterPublicOnWeb)) && *order_in_group == 1) ++totals.public_on_web;
  ++totals.units;
  return {};
}

Json warehouse_data_of(const WarehouseTotals& t) {
  return Json{{"noUnitProduct", t.units},
              {"costWareHouse", make_json_number(t.cost)},
              {"noQuantityWareHouse", make_json_number(t.quantity)},
              {"noProductStocking", t.stocking},
              {"noProductOutOfStock", t.out_of_stock},
              {"noProductArriving", t.arriving},
              {"noQuantityArriving", make_json_number(t.quantity_arriving)},
              {"noProductPromotion", t.promotion},
              {"noProductNoPriceCost", t.no_price_cost},
              {"noProductPublicOnWeb", t.public_on_web},
              {"noProductEnableInventory", t.enable_inventory},
              {"noProductDisableInventory", t.disable_inventory},
              {"noReservation", make_json_number(t.reservation)},
              {"netAmount", make_json_number(t.net_amount)}};
}

}  // namespace

Result<Json> serve_warehouse_counters(DbConn& conn, const Session& session, const QueryParams& query) {
  const std::string* filter_text = query.get("filter");
  // An absent parameter is passed on as none, which stays distinct from one that was sent empty.
  const Json filter = read_product_list_filter(filter_text ? std::optional(*filter_text) : std::nullopt);
  SqlConditionList conditions = product_base_conditions(session.shopId);
  if (auto category = read_text_param(query, "categoryId"))
    add_equals_condition(conditions, "categoryId", Json(std::move(*category)));
  const std::string* search = query.get("textSearch");
  // The counter query has no order: a relevance term of the search is
  // dropped with the list it went into.
  std::vector<SortTerm> unused_terms;
  apply_product_filter_conditions(filter, search ? std::optional(*search) : std::nullopt, conditions, unused_terms,
                                  false, std::nullopt);

  const SqlText where = render_where_clause(conditions);
  auto st = conn.prepare(std::string(kCounterSelect) + where.sql);
  if (!st) return fail(st.error());
  // The where text and its values stay in a named local until the last step, because SQLite's
  // static binding refers to the caller's memory instead of copying it.
  st->bind_all_static(where.params);
  WarehouseTotals totals;
  // A step gives an error, a row, or false at the end. When no row matches, the loop ends at once
  // and the reply holds zeros.
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    if (auto added = add_counter_row(*st, totals); !added) return fail(added.error());
  }
  Json out = Json::object();
  out["warehouseData"] = warehouse_data_of(totals);
  return out;
}

}  // namespace mirel

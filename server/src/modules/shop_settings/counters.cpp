/*
 * Reads product rows out of event payloads and turns stock changes into additive updates of the
 * Shops row. A stock change flows from base_rows_by_classify, which picks one row per classify id,
 * through stock_summary_change, which totals the effects, to write_stock_summary. All counter
 * changes end in increment_shop_counters. The summary is complete before anything is written, so a
 * missing product leaves the counters as they were.
 */
#include "modules/shop_settings/counters.hpp"

#include <cmath>
#include <unordered_map>

#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

ApiError missing_product_error() { return make_invalid_data_error(std::string(kMissingProductMessage)); }

// ---- a payload's product rows ----

bool is_tracked_row(const Json& row) { return truthy_field(row, "enableInventory"); }

bool is_stocking_row(const Json& row) {
  // The comparison is strict: 5 in stock with noStoreNotSale 5 is not stocking. For a tracked row
  // outOfStock is ignored.
  if (is_tracked_row(row)) return number_field(row, "noInventory") > number_field(row, "noStoreNotSale");
  return !truthy_field(row, "outOfStock");
}

bool is_zero_cost(const Json& row) {
  const Json& cost = field_or_null(row, "priceCost");
  // The null test keeps a missing cost from passing as a cost of zero.
  return !cost.is_null() && read_json_f64(cost) == 0.0;
}

double unit_count_of(const Json& row) {
  const Json& units = field_or_null(row, "units");
  return units.is_array() ? static_cast<double>(units.size()) : 0.0;
}

bool is_base_unit_row(const Json& row) {
  const Json& unit = field_or_null(row, "unitId");
  return !unit.is_null() && read_json_f64(unit) == 0.0;
}

std::string shop_id_of(const Json& value) { return json_text_field(value, "shopId"); }

// ---- writes ----

Status increment_shop_counters(DbConn& conn, std::string_view shop_id, const CounterAmounts& amounts) {
  // Returning here also avoids the updatedAt stamp; a list holding only zeros still runs the
  // statement.
  if (amounts.empty()) return {};
  CounterAmounts finite = amounts;
  for (auto& [column, amount] : finite) {
    if (!std::isfinite(amount)) amount = 0;
  }
  auto changed = increment_columns(conn, kShopsTable, finite, {StoreFilter::Eq("shopId", Json(std::string(shop_id)))});
  if (!changed) return fail(changed.error());
  return {};
}

Status save_shop_product_categories(DbConn& conn, std::string_view shop_id, const Json* categories) {
  // An empty list is still a list, so it replaces the stored categories.
  if (!categories || !categories->is_array()) return {};
  return update_shop_row(conn, shop_id, Json{{"productCategories", *categories}});
}

// ---- stock summaries ----

std::vector<std::pair<std::string, const Json*>> base_rows_by_classify(const Json& product_map) {
  std::vector<std::pair<std::string, const Json*>> out;
  if (!product_map.is_object()) return out;
  // Maps a classify id to its position in `out`, which keeps first-seen order. The pointers in
  // `out` refer into product_map, so the map must outlive the result.
  std::unordered_map<std::string, std::size_t> index;
  for (const auto& [id, row] : product_map.items()) {
    std::string classify = json_text_field(row, "classifyId");
    auto found = index.find(classify);
    if (found == index.end()) {
      // The id is copied into the index before the next line moves it away, and out.size() is the
      // position the new entry is about to take.
      index.emplace(classify, out.size());
      out.emplace_back(std::move(classify), &row);
    } else if (number_field(row, "ratioToBaseUnit") < number_field(*out[found->second].second, "ratioToBaseUnit")) {
      out[found->second].second = &row;
    }
  }
  return out;
}

Result<StockSummary> stock_summary_change(const Json& inventory_data, const Json& increase_rows,
                                          const Json& decrease_rows) {
  auto to_map = [](std::vector<std::pair<std::string, const Json*>> rows) {
    return std::unordered_map<std::string, const Json*>(rows.begin(), rows.end());
  };
  const auto increases = to_map(base_rows_by_classify(increase_rows));
  const auto decreases = to_map(base_rows_by_classify(decrease_rows));

  StockSummary sums;
  if (!inventory_data.is_object()) return sums;
  for (const auto& [classify, change] : inventory_data.items()) {
    double q = number_field(change, "changeQuantity");
    double m = number_field(change, "changeMoney");
    // A zero change needs no product row, so a change of money alone is still added below.
    if (q > 0 || q < 0) {
      const auto& rows = q > 0 ? increases : decreases;
      auto found = rows.find(classify);
      if (found == rows.end()) return fail(missing_product_error());
      const Json& row = *found->second;
      // An untracked row skips the sums at the end of the loop too, so neither its quantity nor
      // its money is counted.
      if (!row.is_object() || !is_tracked_row(row)) continue;
      double n = number_field(row, "noInventory");
      double s = number_field(row, "noStoreNotSale");
      // noInventory is taken as the stock before the move, and the change is divided by the ratio
      // to reach the row's unit. With n = 0, s = 2, q = 36 and ratio 12, `after` is 3, which
      // crosses the threshold and makes the row stocking.
      double after = n + q / unit_ratio_of(row);
      double u = unit_count_of(row);
      // Only crossing noStoreNotSale moves the state counts, by the number of units: going from 3
      // to 5 over a threshold of 2 changes neither. Landing exactly on the threshold while falling
      // counts as out of stock.
      if (q > 0 && n <= s && after > s) {
        sums.stocking += u;
        sums.out_of_stock -= u;
      } else if (q < 0 && n > s && s >= after) {
        sums.stocking -= u;
        sums.out_of_stock += u;
      }
    }
    sums.quantity += q;
    sums.money += m;
  }
  return sums;
}

Status write_stock_summary(DbConn& conn, std::string_view shop_id, const StockSummary& summary) {
  return increment_shop_counters(conn, shop_id,
                                 {{"noQuantityWareHouse", summary.quantity},
                                  {"costWareHouse", summary.money},
                                  {"noProductStocking", summary.stocking},
                                  {"noProductOutOfStock", summary.out_of_stock}});
}

Status apply_stock_summary_change(DbConn& conn, std::string_view shop_id, const Json& inventory_data,
                                  const Json& increase_rows, const Json& decrease_rows) {
  auto summary = stock_summary_change(inventory_data, increase_rows, decrease_rows);
  // Returning before the write keeps a failed summary from being partly applied.
  if (!summary) return fail(summary.error());
  return write_stock_summary(conn, shop_id, *summary);
}

}  // namespace mirel

#include "modules/shop_settings/stock_overview.hpp"

#include <array>

#include "modules/shop_settings/counters.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The values in answer order; `stored` marks the Shops columns.
enum Value : std::size_t {
  kGroups,
  kUnits,
  kCost,
  kQuantity,
  kStocking,
  kOutOfStock,
  kArrivingRows,
  kArrivingQuantity,
  kPromotion,
  kNoPriceCost,
  kPublicOnWeb,
  kEnable,
  kDisable,
  kReservation,
  kNetAmount,
  kValueCount
};

struct ValueSpec {
  std::string_view key;
  bool stored;
};

constexpr std::array<ValueSpec, kValueCount> kValues = {{
    {"noGroupProduct", false},
    {"noUnitProduct", true},
    {"costWareHouse", true},
    {"noQuantityWareHouse", true},
    {"noProductStocking", true},
    {"noProductOutOfStock", true},
    {"noProductArriving", true},
    {"noQuantityArriving", true},
    {"noProductPromotion", true},
    {"noProductNoPriceCost", true},
    {"noProductPublicOnWeb", true},
    {"noProductEnableInventory", true},
    {"noProductDisableInventory", true},
    {"noReservation", false},
    {"netAmount", false},
}};

void count_row(std::array<double, kValueCount>& v, const Json& row) {
  using namespace counters;
  const bool group_head = number_field(row, "orderInGroup") == 1;
  if (is_tracked_row(row)) {
    double stock = number_field(row, "noInventory");
    v[number_field(row, "noStoreNotSale") < stock ? kStocking : kOutOfStock] += 1;
    if (is_base_unit_row(row)) {
      double sale_price =
          truthy_field(row, "pricePromotion") ? number_field(row, "pricePromotion") : number_field(row, "price");
      v[kCost] += number_field(row, "priceCost") * stock;
      v[kQuantity] += stock;
      v[kNetAmount] += sale_price * stock;
    }
    v[kArrivingQuantity] += number_field(row, "noArriving");
    if (truthy_field(row, "noArriving")) v[kArrivingRows] += 1;
    v[kEnable] += 1;
  } else {
    v[truthy_field(row, "outOfStock") ? kOutOfStock : kStocking] += 1;
    v[kDisable] += 1;
  }
  v[kReservation] += number_field(row, "noReservation");
  if (truthy_field(row, "pricePromotion")) v[kPromotion] += 1;
  if (!truthy_field(row, "priceCost")) v[kNoPriceCost] += 1;
  if (group_head && truthy_field(row, "publicOnWeb")) v[kPublicOnWeb] += 1;
  v[kUnits] += 1;
  if (group_head) v[kGroups] += 1;
}

}  // namespace

Result<Json> recount_stock_overview(DbConn& conn, std::string_view shop_id) {
  StoreQuery query;
  query.filters = {StoreFilter::Eq("shopId", Json(std::string(shop_id))), StoreFilter::Eq("active", true)};
  query.columns = std::vector<FieldName>{"enableInventory", "noInventory",   "noStoreNotSale", "outOfStock",
                                         "unitId",          "priceCost",     "price",          "pricePromotion",
                                         "noArriving",      "noReservation", "publicOnWeb",    "orderInGroup"};
  auto rows = select_rows(conn, "Products", std::move(query));
  if (!rows) return fail(rows.error());

  std::array<double, kValueCount> values{};
  for (const Json& row : *rows) count_row(values, row);

  Json answer = Json::object();
  Json stored = Json::object();
  for (std::size_t i = 0; i < kValueCount; ++i) {
    Json number = make_json_number(values[i]);
    if (kValues[i].stored) stored[std::string(kValues[i].key)] = number;
    answer[std::string(kValues[i].key)] = std::move(number);
  }
  if (auto written = update_shop_row(conn, shop_id, stored); !written) return fail(written.error());
  return answer;
}

Result<Json> warehouse_data(DbConn& conn, const Session& session) {
  auto overview = recount_stock_overview(conn, session.shopId);
  if (!overview) return fail(overview.error());
  return Json{{"warehouseData", std::move(*overview)}};
}

}  // namespace mirel

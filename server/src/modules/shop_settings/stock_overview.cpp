#include "modules/shop_settings/stock_overview.hpp"

#include <array>
#include <string>
#include <string_view>

#include "shop/shop_record.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

struct ValueSpec {
  std::string_view key;
  bool stored;  // a column of the Shops row
};

// The values in answer order.
constexpr std::array<ValueSpec, 15> kValues = {{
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

// A number field as the JSON readers read the row: the column's value, with
// NULL and the infinities (which read back as null) counting as 0.
std::string number_of(std::string_view column) {
  return "COALESCE(CASE WHEN \"" + std::string(column) + "\" > -9e999 AND \"" + std::string(column) +
         "\" < 9e999 THEN \"" + std::string(column) + "\" END, 0)";
}

// The recount as one statement over the shop's active rows, one result
// column per value of kValues, in that order. A flag is a number field that
// is not 0.
//   group head: orderInGroup 1; tracked: enableInventory; base unit: unitId 0
//   stocking: tracked ? noStoreNotSale < noInventory : !outOfStock
// TOTAL() sums as floating point and gives 0 over no rows.
const std::string& recount_sql() {
  static const std::string sql =
      "WITH r AS (SELECT " + number_of("orderInGroup") + " = 1 AS head, " + number_of("enableInventory") +
      " <> 0 AS tracked, \"unitId\" = 0 AS base, " + number_of("noInventory") + " AS stock, " +
      number_of("noStoreNotSale") + " AS held_back, " + number_of("outOfStock") + " <> 0 AS out_of_stock, " +
      number_of("priceCost") + " AS cost, " + number_of("price") + " AS price, " + number_of("pricePromotion") +
      " AS promotion, " + number_of("noArriving") + " AS arriving, " + number_of("noReservation") + " AS reserved, " +
      number_of("publicOnWeb") +
      " <> 0 AS public_on_web FROM \"Products\" WHERE \"shopId\" = ?1 AND \"active\" = 1), "
      "s AS (SELECT *, CASE WHEN tracked THEN held_back < stock ELSE NOT out_of_stock END AS stocking, "
      "COALESCE(tracked AND base, 0) AS stock_row FROM r) "
      "SELECT TOTAL(head), COUNT(*) * 1.0, "
      "TOTAL(CASE WHEN stock_row THEN cost * stock ELSE 0 END), "
      "TOTAL(CASE WHEN stock_row THEN stock ELSE 0 END), "
      "TOTAL(stocking), TOTAL(NOT stocking), "
      "TOTAL(tracked AND arriving <> 0), TOTAL(CASE WHEN tracked THEN arriving ELSE 0 END), "
      "TOTAL(promotion <> 0), TOTAL(cost = 0), TOTAL(head AND public_on_web), "
      "TOTAL(tracked), TOTAL(NOT tracked), TOTAL(reserved), "
      "TOTAL(CASE WHEN stock_row THEN (CASE WHEN promotion <> 0 THEN promotion ELSE price END) * stock "
      "ELSE 0 END) FROM s";
  return sql;
}

}  // namespace

Result<Json> recount_stock_overview(DbConn& conn, std::string_view shop_id) {
  auto stmt = conn.prepare(recount_sql());
  if (!stmt) return fail(stmt.error());
  stmt->bind(1, shop_id);
  auto row = stmt->step();
  if (!row) return fail(row.error());

  Json answer = Json::object();
  Json stored = Json::object();
  for (std::size_t i = 0; i < kValues.size(); ++i) {
    Json number = make_json_number(*row ? stmt->real(static_cast<int>(i)) : 0.0);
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

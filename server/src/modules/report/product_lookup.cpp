/*
 * Looks up the product records behind report ids with a single select on Products. The ids are
 * first stripped of nulls and checked for the shop's own id, which no select is relied on to
 * answer. The fixed object of make_repair_service_product is then appended after the rows that
 * were found.
 */
#include "modules/report/product_lookup.hpp"

#include <algorithm>

#include "modules/report/query_kit.hpp"
#include "store/records.hpp"

namespace mirel {

Json make_repair_service_product(std::string_view id) {
  return Json{{"productId", id},       {"classifyId", id},     {"productName", "DỊCH VỤ SỬA CHỮA"},
              {"price", 0},            {"pricePromotion", 0},  {"priceCost", 0},
              {"unit", "lần"},         {"units", Json::array()}, {"unitId", 0},
              {"unitBase", "lần"},     {"ratioToBaseUnit", 1}, {"type", 1},
              {"images", Json::array()}, {"variantImages", Json::array()}, {"classifies", Json::array()},
              {"properties", Json::array()}, {"enableInventory", false}, {"noInventory", 0},
              {"noSold", 0},           {"noStoreNotSale", 0},  {"noArriving", 0},
              {"noDelivering", 0},     {"noReservation", 0}};
}

Result<std::vector<Json>> load_products_by_ids(DbConn& conn, std::string_view shop_id, FieldName key_column,
                                               const std::vector<Json>& ids,
                                               std::optional<std::vector<FieldName>> columns) {
  std::vector<Json> keys = collect_non_null_values(ids);
  if (keys.empty()) return std::vector<Json>{};
  // Decided here because the filter below takes the keys by move, after which the list can no
  // longer be searched.
  const bool has_repair = std::any_of(keys.begin(), keys.end(),
                                      [&](const Json& id) { return id.is_string() && id.get_ref<const std::string&>() == shop_id; });
  auto rows = select_rows(conn, "Products",
                          StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                                 StoreFilter::In(key_column, std::move(keys))},
                                     .columns = std::move(columns)});
  if (!rows) return std::unexpected(std::move(rows.error()));
  // The built-in object keeps its full set of keys even when `columns` narrows the stored rows, so
  // rows of one answer can differ in shape.
  if (has_repair) rows->push_back(make_repair_service_product(shop_id));
  return rows;
}

}  // namespace mirel

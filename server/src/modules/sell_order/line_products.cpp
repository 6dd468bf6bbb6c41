#include "modules/sell_order/line_products.hpp"

#include <algorithm>

#include "modules/rent_order/detail.hpp"
#include "modules/rent_order/lines.hpp"
#include "modules/rent_order/values.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

std::vector<Json> as_json_ids(std::span<const std::string> ids) { return {ids.begin(), ids.end()}; }

bool has_parts(const Json& product) {
  const std::int64_t type = saturating_trunc_to_i64(read_f64_field(product, "type"));
  return type == 2 || type == 4;
}

}  // namespace

Result<std::vector<Json>> load_active_products_by_ids(DbConn& conn, std::string_view shop_id,
                                                      std::span<const std::string> ids) {
  auto rows = select_rows(
      conn, "Products",
      StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                             StoreFilter::In("productId", as_json_ids(ids)), StoreFilter::Eq("active", true)}});
  if (!rows) return fail(rows.error());
  if (std::find(ids.begin(), ids.end(), shop_id) != ids.end()) rows->push_back(build_repair_service_product(shop_id));
  return rows;
}

Result<Json> load_products_for_lines(DbConn& conn, std::string_view shop_id, std::span<const Json> lines) {
  Json products = Json::object();
  std::vector<std::string> level;
  level.reserve(lines.size());
  for (const Json& line : lines) level.push_back(read_string_field(line, "productId"));
  while (!level.empty()) {
    auto rows = load_active_products_by_ids(conn, shop_id, level);
    if (!rows) return fail(rows.error());
    std::vector<std::string> next;
    for (Json& row : *rows) {
      if (has_parts(row)) {
        for (std::string& id : read_string_list(member_of(row, "ingredientIds"))) {
          if (!products.contains(id)) next.push_back(std::move(id));
        }
      }
      // The key first: the right side of an assignment is evaluated first.
      const std::string key = read_string_field(row, "productId");
      products[key] = std::move(row);
    }
    level = std::move(next);
  }
  return products;
}

Status ensure_line_products_exist(DbConn& conn, std::span<const Json> lines, const Json& products) {
  std::vector<Json> missing;
  LineCursor cursor{lines};
  while (auto id = next_missing_product_id(cursor, products)) missing.emplace_back(std::move(*id));
  if (missing.empty()) return {};
  auto rows = select_rows(
      conn, "Products",
      StoreQuery{.filters = {StoreFilter::In("productId", std::move(missing))}, .columns = {{"productName"}}});
  if (!rows) return fail(rows.error());
  if (rows->empty()) return fail_code("NOT_EXIST_PRODUCT");
  std::string message;
  for (std::size_t i = 0; i < rows->size(); ++i) {
    if (i > 0) message += " | ";
    message += read_string_field((*rows)[i], "productName") + " đã bị xóa";
  }
  return fail_message("NOT_EXIST_PRODUCT", std::move(message));
}

}  // namespace mirel

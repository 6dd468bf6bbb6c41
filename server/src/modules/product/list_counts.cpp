#include "modules/product/list_counts.hpp"

#include "store/kept_counts.hpp"

namespace mirel {

namespace {

constexpr KeptCount kActiveProducts{"Products", "active", "count_products"};
constexpr KeptKeyCount kActiveGroups{"Products", "active", "groupId", "count_product_groups"};

// The shop id when the conditions are exactly those of
// product_base_conditions: `"shopId" = ?` and `"active" = ?` bound to 1.
std::optional<std::string_view> base_shop_of(const SqlConditionList& conditions) {
  const auto& e = conditions.entries;
  if (e.size() != 2 || e[0].key != "shopId" || e[1].key != "active") return std::nullopt;
  if (e[0].sql != "\"shopId\" = ?" || e[1].sql != "\"active\" = ?") return std::nullopt;
  if (e[0].params.size() != 1 || e[1].params.size() != 1) return std::nullopt;
  const auto* shop = std::get_if<std::string>(&e[0].params[0]);
  const auto* active = std::get_if<std::int64_t>(&e[1].params[0]);
  if (!shop || !active || *active != 1) return std::nullopt;
  return *shop;
}

}  // namespace

Status sync_product_list_counts(DbConn& conn) {
  if (auto ok = sync_kept_count(conn, kActiveProducts); !ok) return ok;
  return sync_kept_key_count(conn, kActiveGroups);
}

Result<std::optional<ProductListCounts>> kept_product_list_counts(DbConn& conn, const SqlConditionList& conditions) {
  const std::optional<std::string_view> shop = base_shop_of(conditions);
  if (!shop) return std::optional<ProductListCounts>();
  auto products = read_kept_count(conn, kActiveProducts, *shop, 1);
  if (!products) return fail(products.error());
  auto groups = read_kept_key_count(conn, kActiveGroups, *shop, 1);
  if (!groups) return fail(groups.error());
  return std::optional(ProductListCounts{*groups, *products});
}

}  // namespace mirel

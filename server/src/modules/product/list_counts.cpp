#include "modules/product/list_counts.hpp"

#include <algorithm>

#include "modules/product/product_list_query.hpp"
#include "store/kept_counts.hpp"

namespace mirel {

namespace {

constexpr KeptCount kActiveProducts{"Products", "active", "count_products"};
constexpr KeptKeyCount kActiveGroups{"Products", "active", "groupId", "count_product_groups"};

// The shop id when the conditions are the list's base alone: the entries
// product_base_conditions gives for their own shop, key, fragment and bound
// values each (so the list's own builder says what "no filter" is, and a
// filter added or a base value replaced, "active" included, is a filter).
std::optional<std::string_view> base_shop_of(const SqlConditionList& conditions) {
  const auto& e = conditions.entries;
  if (e.empty() || e[0].params.size() != 1) return std::nullopt;
  const auto* shop = std::get_if<std::string>(&e[0].params[0]);
  if (!shop) return std::nullopt;
  const SqlConditionList base = product_base_conditions(*shop);
  // The base binds texts and integers alone.
  const auto same_value = [](const SqlValue& a, const SqlValue& b) {
    if (const auto* x = std::get_if<std::string>(&a)) return std::get_if<std::string>(&b) && *x == std::get<std::string>(b);
    if (const auto* x = std::get_if<std::int64_t>(&a)) return std::get_if<std::int64_t>(&b) && *x == std::get<std::int64_t>(b);
    return false;
  };
  const auto same = [&](const SqlCondition& a, const SqlCondition& b) {
    return a.key == b.key && a.sql == b.sql && std::ranges::equal(a.params, b.params, same_value);
  };
  if (!std::ranges::equal(e, base.entries, same)) return std::nullopt;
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

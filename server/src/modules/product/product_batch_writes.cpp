/*
 * Runs bulk product updates in batches of limited size. Per-product changes are first grouped by
 * equal content, and each group then goes through the same batching loop as a shared change. The
 * first failing batch ends the run with earlier batches already written, so the caller must roll
 * back.
 */
#include "modules/product/product_batch_writes.hpp"

#include <algorithm>
#include <unordered_map>

#include "modules/product/product_table.hpp"
#include "store/records.hpp"

namespace mirel {

Status update_products_alike(DbConn& conn, const std::vector<std::string>& product_ids, const Json& changes) {
  for (std::size_t from = 0; from < product_ids.size(); from += kProductWriteBatch) {
    const auto begin = product_ids.begin() + static_cast<std::ptrdiff_t>(from);
    const auto end =
        product_ids.begin() + static_cast<std::ptrdiff_t>(std::min(product_ids.size(), from + kProductWriteBatch));
    // 2500 ids give updates of 1000, 1000 and 500; an empty list gives none.
    auto n = update_rows(conn, kProductsTable, changes, {StoreFilter::In("productId", std::vector<Json>(begin, end))});
    if (!n) return fail(n.error());
  }
  return {};
}

Status update_products_each(DbConn& conn, const std::vector<std::pair<std::string, Json>>& changes_by_id) {
  std::vector<std::pair<const Json*, std::vector<std::string>>> groups;
  std::unordered_map<std::string, std::size_t> group_of;
  for (const auto& [id, changes] : changes_by_id) {
    auto [at, added] = group_of.try_emplace(changes.dump(), groups.size());
    // The pointer refers into changes_by_id, which outlives groups, so no JSON is copied.
    if (added) groups.emplace_back(&changes, std::vector<std::string>{});
    groups[at->second].second.push_back(id);
  }
  for (const auto& [changes, ids] : groups)
    if (auto ok = update_products_alike(conn, ids, *changes); !ok) return ok;
  return {};
}

}  // namespace mirel

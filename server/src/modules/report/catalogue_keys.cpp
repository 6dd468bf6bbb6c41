/*
 * Reads the product id and the grouping key of a shop's products through one named partial index,
 * and creates that index. The reading statement and the index definition share the name and
 * condition constants, which ties them together: SQLite refuses INDEXED BY when the query's terms
 * do not imply the index's condition.
 */
#include "modules/report/catalogue_keys.hpp"

#include <fmt/format.h>
#include <utility>

#include "modules/report/memory_groups.hpp"

namespace mirel {

std::string catalogue_keys_source() {
  return fmt::format(R"("Products" INDEXED BY "{}")", kCatalogueKeysIndexName);
}

Status read_catalogue_keys(DbConn& conn, const std::string& shop_id, ProductKey by,
                           const std::function<void(const CatalogueKey&)>& take) {
  static const std::string sql =
      fmt::format(R"(SELECT "productId", "groupId", "categoryId" FROM {} WHERE "shopId" = ? AND {})",
                  catalogue_keys_source(), kCatalogueKeysCondition);
  auto st = conn.prepare(sql);
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_static(1, shop_id);
  auto read = take_every_row(*st, [&](Stmt& row) {
    std::optional<std::string_view> id;
    if (!read_text(row, 0, id) || !id) return true;
    CatalogueKey product{*id, std::nullopt, false};
    // Columns 1 and 2 are groupId and categoryId in the SELECT's order, so reordering that list
    // breaks this choice.
    if (!read_text(row, by == ProductKey::Group ? 1 : 2, product.key)) product.odd = true;
    else if (!product.key && by == ProductKey::Group) product.key = *id;
    take(product);
    return true;
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return {};
}

// IF NOT EXISTS checks the name alone, so changed columns or a changed condition under the same
// name leave an existing index as it was.
Status sync_catalogue_keys_index(DbConn& conn) {
  return conn.exec(fmt::format(
      "CREATE INDEX IF NOT EXISTS \"{}\"\n"
      "  ON \"Products\" (\"shopId\", \"productId\", \"groupId\", \"categoryId\", \"active\") WHERE {}",
      kCatalogueKeysIndexName, kCatalogueKeysCondition));
}

}  // namespace mirel

#include <algorithm>
#include <string>
#include <vector>

#include "modules/report/line_sums.hpp"

namespace mirel {
namespace line_sums {
namespace {

// A group's row of the product groups' or categories' page (or, with
// `key_name` empty, the totals' sums), in the statements' columns.
Json product_group_row(ProductKey by, const Sums& s, std::string_view key_name, const std::optional<std::string>& key) {
  Json row = Json::object();
  if (!key_name.empty()) row[std::string(key_name)] = text_cell_json(key);
  row["totalQuantity"] = sum_json(s, TotalQ);
  row["totalNetAmount"] = sum_json(s, TotalN);
  row["totalMoneyProfit"] = sum_json(s, Profit);
  if (by == ProductKey::Group && !key_name.empty()) {
    row["maxCreatedAt"] = text_cell_json(s.max_created);
    row["productId"] = key ? text_cell_json(s.newest_product) : Json();
  }
  return row;
}

// The statements' order: "x ASC|DESC NULLS LAST", then for product groups the
// newest line first; equal groups keep the GROUP BY order.
bool product_group_before(ProductKey by, const Sums& a, const Sums& b, std::size_t sum, bool ascending) {
  const std::optional<double> x = a.value[sum].result(), y = b.value[sum].result();
  const int c = x.has_value() != y.has_value() ? (x ? -1 : 1) : compare_by_term(x, y, ascending);
  if (c != 0) return c < 0;
  return by == ProductKey::Group && newer_first(a.max_created, b.max_created);
}

// A group of products from their kept sums: every amount's exact sums, and
// the products whose newest line is the group's newest (the greatest
// creation time, a null below any text). More than one is a tie that only
// the lines' order decides.
struct KeptGroup {
  KeptProductSums sums;
  bool met = false;
  std::optional<std::string> newest;
  std::vector<std::string> products;
};
using KeptGroups = KeyedGroups<KeptGroup>;

void add_kept_product(KeptGroup& g, const KeptProductSums& product_sums, const std::optional<std::string>& product) {
  for (std::size_t a = 0; a < kKeptLineAmounts.size(); ++a)
    for (std::size_t k = 0; k < product_sums.sums[a].size(); ++k)
      g.sums.sums[a][k].add_scaled(product_sums.sums[a][k], 1);
  keep_max_text(g.sums.max_created, product_sums.max_created);
  if (!product) return;  // only the null group holds it, and names no product
  const std::optional<std::string>& created = product_sums.max_created;
  if (!g.met || (created && (!g.newest || *created > *g.newest))) {
    g.met = true;
    g.newest = created;
    g.products.assign(1, *product);
  } else if (created == g.newest) {
    g.products.push_back(*product);
  }
}

// The product of the first of the query's lines of `products` created at
// `created`, in the statements' order (time, then rowid), read on
// the (shopId, productId) index.
Result<std::optional<std::string>> first_newest_product(DbConn& conn, const SaleQuery& query,
                                                        const std::vector<std::string>& products,
                                                        const std::optional<std::string>& created) {
  auto st = conn.prepare(
      R"(SELECT t."productId" FROM "SellLines" t INDEXED BY "SellLines_shopId_productId")" + query.where +
      R"( AND t."productId" IN (SELECT "value" FROM json_each(?)) AND t."createdAt" IS ? ORDER BY t."time", t.rowid )"
      R"(LIMIT 1)");
  if (!st) return std::unexpected(std::move(st.error()));
  std::vector<SqlValue> values = query.params;
  values.emplace_back(Json(products).dump());
  values.push_back(created ? SqlValue{*created} : SqlValue{});
  st->bind_all(values);
  auto row = st->step();
  if (!row) return std::unexpected(std::move(row.error()));
  std::optional<std::string> product;
  if (*row && st->column_type(0) == SQLITE_TEXT) product = st->text(0);
  return product;
}

// The query's lines in groups of `fold`'s products from the kept sums per
// product (read_kept_product_sums), a group's newest product from its
// products' newest lines; false when they do not give the line path's
// answer for certain. The groups follow the catalogue as it is now, as the
// lines' join to it does.
Result<bool> read_kept_product_groups(DbConn& conn, const SaleQuery& query, ProductFold& fold, Groups& groups,
                                      Sums& total) {
  KeptProductGroups kept;
  KeptProductSums kept_total;
  auto taken = read_kept_sums_of(conn, query, kKeptProductLines, kept, kept_total);
  if (!taken || !*taken) return taken;
  KeptGroups folded;
  for (const KeptProductGroups::Group* g : kept.sorted([](const auto&, const auto&) { return false; })) {
    const auto key = folded_key(fold, g->key);
    if (!key) return false;
    add_kept_product(folded.of(*key), g->sums, g->key);
  }
  for (const KeptGroups::Group* g : folded.sorted([](const auto&, const auto&) { return false; })) {
    Sums& sums = groups.of(g->key);
    if (!take_kept_sums(g->sums.sums, sums)) return false;
    if (fold.by != ProductKey::Group || g->sums.products.empty()) continue;
    sums.met = true;
    sums.newest_created = g->sums.newest;
    if (g->sums.products.size() == 1) {
      sums.newest_product = g->sums.products.front();
      continue;
    }
    auto first = first_newest_product(conn, query, g->sums.products, g->sums.newest);
    if (!first) return std::unexpected(std::move(first.error()));
    if (!*first) return false;
    sums.newest_product = std::move(*first);
  }
  return take_kept_sums(kept_total, total);
}

// The lines of `query` in groups of `fold`'s products: from the kept sums
// where the query is on the completed lines and they are certain, else
// from the lines; false when a line or a product does not qualify.
Result<bool> read_product_groups(DbConn& conn, const std::string& shop_id, const SaleQuery& query, ProductFold& fold,
                                 Groups& groups, Sums& total) {
  if (auto loaded = load_products(conn, shop_id, fold); !loaded) return std::unexpected(std::move(loaded.error()));
  if (on_completed_lines(query, "productId")) {
    auto taken = answer_from_kept(
        groups, total, [&](Groups& g, Sums& t) { return read_kept_product_groups(conn, query, fold, g, t); });
    if (!taken || *taken) return taken;
  }
  return read_groups(conn, query, "productId", groups, total, &fold);
}

}  // namespace
}  // namespace line_sums

Result<std::optional<ReportPage>> group_product_lines_in_memory(DbConn& conn, const std::string& shop_id,
                                                                 const SaleQuery& query, ProductKey by,
                                                                 std::string_view sort_by, bool ascending) {
  using namespace line_sums;
  const std::size_t sum = sort_by == "totalQuantity"    ? TotalQ
                          : sort_by == "totalNetAmount" ? TotalN
                          : sort_by == "totalMoneyProfit" ? Profit
                                                          : kSums;
  if (query.range_column().empty() || sum == kSums) return std::nullopt;
  ProductFold fold{by, {}};
  Groups groups;
  Sums total;
  auto qualified = read_product_groups(conn, shop_id, query, fold, groups, total);
  if (!qualified) return std::unexpected(std::move(qualified.error()));
  if (!*qualified) return std::nullopt;
  const auto sorted = groups.sorted(
      [&](const Group& a, const Group& b) { return product_group_before(by, a.sums, b.sums, sum, ascending); });
  const std::string_view key_name = by == ProductKey::Group ? "groupId" : "categoryId";
  ReportPage page;
  const auto [first, last] = report_page_bounds(query.page, sorted.size());
  for (std::size_t i = first; i < last; ++i)
    page.rows.push_back(product_group_row(by, sorted[i]->sums, key_name, sorted[i]->key));
  if (query.page != 0) return page;
  Json totals = product_group_row(by, total, "", std::nullopt);
  // COUNT(DISTINCT key); the categories count the null one as "__null__".
  std::int64_t count = groups.keyed_count();
  if (by == ProductKey::Category) {
    const bool has_null = std::ranges::any_of(sorted, [](const Group* g) { return !g->key; });
    const bool has_null_word = std::ranges::any_of(sorted, [](const Group* g) { return g->key == kNullCategoryKey; });
    if (has_null && !has_null_word) ++count;
  }
  totals["totalGroupBy"] = count;
  page.total = std::move(totals);
  return page;
}

}  // namespace mirel

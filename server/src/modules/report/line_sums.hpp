#pragma once
// The sale lines of a report read and summed in memory, per key or per key
// of their product (line_groups.hpp says why and to what exactness): the
// sums of a group, the read of the lines in the statements' order,
// and the kept sums that answer in their place. Private to the report
// folder: the pages per product or line employee (line_groups.cpp) and per
// product group or category (product_line_groups.cpp) stand on it. Runs
// under the caller's database lock.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/api_error.hpp"
#include "modules/report/kept_line_sums.hpp"
#include "modules/report/line_groups.hpp"
#include "modules/report/memory_groups.hpp"
#include "modules/report/sale_statements.hpp"
#include "store/db.hpp"

namespace mirel::line_sums {

// The sums in the order of line_totals_columns (maxCreatedAt apart).
enum Sum : std::size_t { SellQ, ReturnQ, SellN, ReturnN, TotalQ, TotalN, Profit, kSums };
inline constexpr std::array<std::string_view, kSums> kSumNames = {"totalSellQuantity",  "totalReturnQuantity",
                                                           "totalSellNetAmount", "totalReturnNetAmount",
                                                           "totalQuantity",      "totalNetAmount",
                                                           "totalMoneyProfit"};

struct Sums {
  std::array<KbnSum, kSums> value{};
  std::optional<std::string> max_created;
  // For the groups of products: the group's newest line (the greatest
  // creation time, a null below any text; of equal ones the first in the
  // statements' order: time, then rowid) and its product.
  bool met = false;
  std::optional<std::string> newest_created, newest_product;
  std::size_t newest_run = 0;
  std::int64_t newest_rowid = 0;
};

using Groups = KeyedGroups<Sums>;
using Group = Groups::Group;

inline Json sum_json(const Sums& s, Sum which) { return sum_cell_json(s.value[which]); }

// A product of the shop as the statements' LEFT JOIN to Products sees it: the
// key of its lines' group (COALESCE(p."groupId", t."productId") or
// p."categoryId"). A line of a product the shop does not hold has its own
// product as group and no category.
struct ProductSlot {
  bool known = false;  // `key` is set: a product of the shop, or one met that it does not hold
  bool odd = false;    // its group or category is no text or null
  std::optional<std::string> key;
};
using Slots = KeyedGroups<ProductSlot>;

// The lines' products folded into their groups or categories.
struct ProductFold {
  ProductKey by;
  Slots slots;
};

// True when the query's lines per `key` are all on the completed lines'
// index (the products' lines of statuses 5 and 7 alone, of a "time" range).
bool on_completed_lines(const SaleQuery& query, std::string_view key);

// `kept`'s sums as the line path's: false when one is not certain.
bool take_kept_sums(const KeptProductSums& kept, Sums& out);

// The query's lines summed per `kept_key` value: the kept rows for the
// range's whole days, the lines for its edge days (read_kept_product_sums);
// false when the query is not one the kept rows can answer for certain.
Result<bool> read_kept_sums_of(DbConn& conn, const SaleQuery& query, const KeptLineKey& kept_key,
                               KeptProductGroups& kept, KeptProductSums& total);

// Every product of the shop with its key: one read of the catalogue costs
// less than a lookup per line (the statements' join) or per product met.
Status load_products(DbConn& conn, const std::string& shop_id, ProductFold& fold);

// The key of the group of `product`'s lines under `fold` (null for no group
// or category); std::nullopt when its product's key is odd. The view lasts
// as long as the fold.
std::optional<std::optional<std::string_view>> folded_key(ProductFold& fold,
                                                          const std::optional<std::string_view>& product);

// The lines summed per key (or, with a fold, per key of their product) in
// the order the statements read them, the (shopId, range column)
// index order: by that column, then by rowid. False when a line does not
// qualify.
Result<bool> read_groups(DbConn& conn, const SaleQuery& query, std::string_view key, Groups& groups, Sums& total,
                         ProductFold* fold = nullptr);

// The query's lines summed per key: from the kept sums where the query
// names only completed lines and they are certain, else from the lines.
Result<bool> read_line_sums(DbConn& conn, const SaleQuery& query, std::string_view key, Groups& groups, Sums& total);

// Runs `read_kept(groups, total)` on groups of its own; when the kept sums
// answer (true), they become `groups` and `total`, else those stay as they
// were.
template <class ReadKept>
Result<bool> answer_from_kept(Groups& groups, Sums& total, ReadKept&& read_kept) {
  Groups kept;
  Sums kept_total;
  auto taken = read_kept(kept, kept_total);
  if (taken && *taken) {
    groups = std::move(kept);
    total = std::move(kept_total);
  }
  return taken;
}

}  // namespace mirel::line_sums

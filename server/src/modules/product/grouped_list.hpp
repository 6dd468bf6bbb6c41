#pragma once
// The grouped product list: one page of the shop's active products, either
// one entry per product group (the group's first product with the group's
// aggregates under `metaQuery`) or one entry per product, with the totals on
// the first page. The list route and the two reconcile routes
// (list_reconcile.hpp) run the one operation with different options.
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "modules/product/list_sort_plan.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// A limit or offset of the list: the page's own (20 rows, or the page
// index x 20), none at all, or a given number.
struct ListBound {
  enum class Kind { PageDefault, None, Value };
  Kind kind = Kind::PageDefault;
  std::int64_t value = 0;

  static ListBound none() { return {Kind::None, 0}; }
  static ListBound of(std::int64_t n) { return {Kind::Value, n}; }
};

struct GroupedListOptions {
  ListBound limit = {};
  ListBound offset = {};
  // Only these entries: group ids in the grouped mode, product ids in the
  // plain one (an empty list matches nothing).
  std::optional<std::vector<std::string>> restrict_ids = {};
  // Identity rows only: the group objects without their lists (grouped), or
  // {productId, groupId} (plain); no product is loaded, nothing computed.
  bool ids_only = false;
  bool skip_totals = false;
};

struct GroupedListResult {
  Json total_groups;       // an integer, or null when not counted
  Json total_individuals;  // an integer, or null when not counted
  std::vector<Json> rows;
};

// The 39 columns of a list entry.
std::vector<FieldName> grouped_list_columns();

// One page of the list under the caller's lock; reads only. The mode is
// grouped when the filter's `viewGroup` is truthy. Conditions: the shop,
// active, the category, `restrict_ids`, the filter and the text search.
// Order: the relevance term of a search of two or more words (only for no
// `sortBy` or "lastUpdatedAt"), the sort plan, then "groupId" (grouped) or
// "productId" (plain) ascending. The totals (distinct groups, products) are
// counted only for page index 0 without `skip_totals`. A grouped entry is
// the group's first product (the smallest productId) with the asked
// columns and `metaQuery`: the group's aggregates, whose lists all follow
// that one order, then `arrayProperties`. The sort plan's computed entries
// are set on every full row. Gives the database error of any statement.
Result<GroupedListResult> query_grouped_product_list(DbConn& conn, std::string_view shop_id,
                                                     const ProductListRequest& request, std::int64_t page_index,
                                                     const std::vector<FieldName>& columns,
                                                     const GroupedListOptions& options);

struct GroupedListQuery {
  std::int64_t page_index = 0;
  ProductListRequest request;
};

// The query of GET /product/listProductV32: `page` (from 1, read leniently),
// `sortBy`, `sortType`, `filter` (JSON text; the default filter when missing,
// unreadable or null), `textSearch`, `categoryId` (empty is none). Refuses
// "validate" for a `sortBy` or `sortType` that is not accepted (the empty
// text included). Runs before the lock.
Result<GroupedListQuery> read_grouped_list_query(const QueryParams& query);

// {products, totalGroups, totalIndividuals}: one page of 20 entries with the
// 39 columns, combo products with the stock their ingredients allow.
Result<Json> serve_grouped_product_list(DbConn& conn, const Session& session, const GroupedListQuery& query);

}  // namespace mirel

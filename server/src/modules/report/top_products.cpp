/*
 * Ranks the shop's products by quantity sold over a time window, keeps one product per group in
 * ranking order, and fills a short list from the products table. Three reads follow one another:
 * the ranking yields ids, the ids yield product rows, and the groups of the chosen rows decide
 * what the filling read must leave out. The ranking order lives in the id list, so that list is
 * carried along until the choice is made. A database error in one of the reads ends the call, so
 * no partial list is returned.
 */
#include "modules/report/top_products.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "modules/report/product_lookup.hpp"
#include "modules/report/query_kit.hpp"
#include "store/records.hpp"
#include "text/client_time.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

namespace mirel {
namespace {

constexpr std::int64_t kTopWindowSeconds = 30 * 86'400;
constexpr std::size_t kTopFilledTo = 10;

const std::vector<FieldName>& top_product_columns() {
  static const std::vector<FieldName> columns{"active", "productId", "productName", "properties", "pricePromotion",
                                              "price", "groupId", "unit", "isTopping"};
  return columns;
}

// The ranked products that stand for their groups, in ranking order: active,
// no topping, the first of each group met (a skipped product does not take
// its group).
std::vector<Json> choose_one_per_group(const std::vector<Json>& ranked_ids, std::vector<Json> products) {
  // The rows are looked up by id because the walk below must follow ranked_ids, whatever order the
  // rows were loaded in.
  const Json by_id = index_rows_by_key(std::move(products), "productId");
  std::vector<Json> seen_groups;
  std::vector<Json> chosen;
  for (const Json& id : ranked_ids) {
    // An id that is no text (lines with a null productId form a group of their own in the ranking)
    // or that has no loaded row is passed over.
    const Json* product = id.is_string() ? member_of(by_id, id.get_ref<const std::string&>()) : nullptr;
    if (product == nullptr || field_or_null(*product, "active") != Json(true)) continue;
    const Json& group = field_or_null(*product, "groupId");
    if (std::ranges::find(seen_groups, group) != seen_groups.end()) continue;
    if (field_or_null(*product, "isTopping") == Json(true)) continue;
    seen_groups.push_back(group);
    chosen.push_back(*product);
  }
  return chosen;
}

}  // namespace

Result<Json> top_products(DbConn& conn, const Session& session) {
  // The clock is read once, so both bounds come from the same instant: the window is 30 * 86,400 =
  // 2,592,000 seconds ending at now.
  const std::string now = format_now_iso();
  const std::string since = add_seconds_to_time_text(now, -kTopWindowSeconds);
  auto ranking = query_json_rows(
      conn,
      "SELECT SUM(\"quantity\" * (CASE WHEN \"kindOfOrder\" >= 1 THEN 1 ELSE 0 END)) AS \"totalSellQuantity\", "
      "\"productId\" FROM \"SellLines\" WHERE \"shopId\" = ? AND \"time\" >= ? AND \"time\" <= ? AND "
      "\"orderStatus\" IN (5, 4, 2) GROUP BY \"productId\" ORDER BY \"totalSellQuantity\" DESC NULLS FIRST LIMIT 20",
      {session.shopId, since, now});
  if (!ranking) return std::unexpected(std::move(ranking.error()));
  std::vector<Json> ids = collect_field_values(*ranking, "productId");
  // Removed after the statement's LIMIT, so when the shop's own id is among 20 ranked ids, 19 are
  // left.
  std::erase(ids, Json(session.shopId));

  auto products = load_products_by_ids(conn, session.shopId, "productId", ids, top_product_columns());
  if (!products) return std::unexpected(std::move(products.error()));
  std::vector<Json> chosen = choose_one_per_group(ids, std::move(*products));

  // The guard also keeps the unsigned subtraction below from wrapping: 7 chosen ask for 3 more,
  // while 10 to 20 chosen skip the read and are returned uncut.
  if (chosen.size() < kTopFilledTo) {
    // A product without a group adds no value to the excluded groups: NOT IN
    // with a null among its values is never true and would exclude every
    // product. No group: the empty list excludes nothing.
    std::vector<Json> groups = collect_non_null_values(collect_field_values(chosen, "groupId"));
    auto more = select_rows(conn, "Products",
                            StoreQuery{.limit = static_cast<std::int64_t>(kTopFilledTo - chosen.size()),
                                       .filters = {StoreFilter::Eq("shopId", session.shopId),
                                                   StoreFilter::NotIn("groupId", std::move(groups)),
                                                   StoreFilter::Eq("orderInGroup", 1),
                                                   StoreFilter::Eq("isTopping", false),
                                                   StoreFilter::Eq("active", true)},
                                       .columns = top_product_columns()});
    if (!more) return std::unexpected(std::move(more.error()));
    std::ranges::move(*more, std::back_inserter(chosen));
  }
  return Json{{"topProducts", std::move(chosen)}};
}

}  // namespace mirel

/*
 * Lists the products shown in the shop's web catalogue, one entry per group and unit.
 * serve_web_shop_list turns the query into conditions and a sort term, gather_web_entries reads
 * windows of rows and keeps the first row of each key, and attach_web_variants then adds the
 * variants of all entries with one further query. The entries are gathered first because that
 * query needs their group ids.
 */
#include "modules/product/web_shop_list.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "modules/product/group_unit_key.hpp"
#include "modules/product/list_filter.hpp"
#include "modules/product/list_params.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The number of entries wanted, separate from kProductPageSize, which is the number of rows read
// at a time; several rows can fall on one entry.
constexpr std::size_t kWebShopEntries = 20;

// The order of each sort choice; anything else sorts by sales.
SortTerm web_shop_sort_term(const std::string* sort_by) {
  struct Choice {
    std::string_view sort_by, column, direction;
  };
  static constexpr Choice kChoices[] = {{"priceUp", "\"price\"", "ASC"},
                                        {"priceDown", "\"price\"", "DESC"},
                                        {"promotion", "\"pricePromotion\"", "ASC"},
                                        {"updatedAt", "\"updatedAt\"", "DESC"}};
  // Stays in force when sortBy is absent or matches no choice exactly; "PriceUp" with a capital
  // sorts by noSold. The request's text is only compared, and the column and direction come from
  // the table.
  Choice choice{"", "\"noSold\"", "DESC"};
  if (sort_by) {
    const auto* found = std::ranges::find(kChoices, std::string_view(*sort_by), &Choice::sort_by);
    if (found != std::ranges::end(kChoices)) choice = *found;
  }
  return sort_term_with_nulls_in_lists(std::string(choice.column), choice.direction);
}

// The first row of each entry key from `offset` on, at most 20, read in
// windows of 20 rows: a full window with entries still missing leads to the
// next one.
Result<std::vector<Json>> gather_web_entries(DbConn& conn, const SqlConditionList& conditions, const SortTerm& term,
                                             std::int64_t offset) {
  const std::vector<FieldName> columns = product_list_entry_columns();
  const std::vector<SortTerm> terms{term};
  // Kept across windows, so a key met in the first window is also skipped in the later ones.
  std::unordered_set<std::string> seen;
  std::vector<Json> entries;
  std::int64_t position = offset;
  for (;;) {
    auto rows = query_products_paged(conn, conditions, terms, kProductPageSize, position, columns);
    if (!rows) return fail(rows.error());
    for (Json& row : *rows) {
      // Counts every row read, repeated keys included, because the next window starts at a row and
      // not at an entry. From offset 0, a full window of 20 rows with 12 different keys leads to a
      // second one from row 20, which has to supply 8 more.
      ++position;
      if (!seen.insert(group_unit_key(row)).second) continue;
      entries.push_back(std::move(row));
      if (entries.size() == kWebShopEntries) return entries;
    }
    // A short window means the rows have run out. If the last window is exactly full, one more
    // query is made and comes back empty.
    if (rows->size() < static_cast<std::size_t>(kProductPageSize)) return entries;
  }
}

// Sets `arrayInfoClassifies` on each entry from the base-unit rows of the
// groups of entries with several classifies.
Status attach_web_variants(DbConn& conn, std::string_view shop_id, std::vector<Json>& entries) {
  std::vector<Json> group_ids;
  // The const view yields the const_iterator that next_multi_classify_group_id takes by reference
  // and moves forward.
  auto at = std::as_const(entries).begin();
  while (auto group_id = next_multi_classify_group_id(at, entries.cend())) group_ids.emplace_back(std::move(*group_id));
  std::vector<Json> variants;
  // Skipped when no entry has several classifies. Otherwise one query covers all groups, and the
  // rows are dealt out to their entries below.
  if (!group_ids.empty()) {
    auto rows = select_rows(conn, kProductsTable,
                            StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                                   StoreFilter::In("groupId", std::move(group_ids)),
                                                   StoreFilter::Eq("unitId", 0), StoreFilter::Eq("active", true)},
                                       .columns = std::vector<FieldName>{"productId", "pricePromotion", "price", "unit",
                                                                         "unitId", "unitBase", "ratioToBaseUnit",
                                                                         "groupId", "properties"}});
    if (!rows) return fail(rows.error());
    variants = std::move(*rows);
  }
  for (Json& entry : entries) {
    if (!has_several_items(entry, "classifies")) {
      entry["arrayInfoClassifies"] = Json::array();
      continue;
    }
    const std::string group_id = text_member(entry, "groupId");
    Json own = Json::array();
    // Variants are copied, not moved out, because two entries can belong to the same group with
    // different units, and both need the full list.
    for (const Json& variant : variants)
      if (text_member(variant, "groupId") == group_id) own.push_back(variant);
    if (!own.empty()) entry["arrayInfoClassifies"] = std::move(own);
  }
  return {};
}

}  // namespace

std::optional<std::string> next_multi_classify_group_id(std::vector<Json>::const_iterator& at,
                                                        std::vector<Json>::const_iterator end) {
  while (at != end) {
    // Steps forward before the test, so the next call starts behind the entry just given and the
    // caller's loop comes to an end.
    const Json& row = *at++;
    if (has_several_items(row, "classifies")) return text_member(row, "groupId");
  }
  return std::nullopt;
}

Result<Json> serve_web_shop_list(DbConn& conn, const Session& session, const QueryParams& query) {
  const std::string* text = query.get("textSearch");
  // The search text goes through the normalising before use, since it is compared with the stored
  // textSearch column.
  const std::string search =
      normalize_search_text({text ? std::optional<std::string_view>(*text) : std::optional<std::string_view>()});
  const std::string* offset_text = query.get("offset");
  std::optional<std::int64_t> offset = offset_text ? parse_signed_integer_text(*offset_text) : std::nullopt;

  SqlConditionList conditions = product_base_conditions(session.shopId);
  add_equals_condition(conditions, "publicOnWeb", Json(true));
  add_equals_condition(conditions, "isTopping", Json(false));
  if (auto category = read_text_param(query, "categoryId")) add_category_condition(conditions, std::move(*category));
  // instr looks for the text literally, so % and _ have no special meaning as they would with
  // LIKE. An empty search adds no condition and leaves the list unfiltered.
  if (!search.empty()) set_named_condition(conditions, "textSearch", "instr(\"textSearch\", ?) > 0", {search});

  // A negative offset reads from the first row, as the database would.
  auto entries = gather_web_entries(conn, conditions, web_shop_sort_term(query.get("sortBy")),
                                    std::max<std::int64_t>(offset.value_or(0), 0));
  if (!entries) return fail(entries.error());
  // Runs on the finished entries, at most 20 of them, so variants are not loaded for rows that
  // were skipped as repeats.
  if (auto attached = attach_web_variants(conn, session.shopId, *entries); !attached) return fail(attached.error());
  Json out = Json::object();
  out["products"] = Json(std::move(*entries));
  return out;
}

}  // namespace mirel

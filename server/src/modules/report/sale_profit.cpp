/*
 * Answers the sale profit report in two stages: the request is read into a SaleProfitQuery, then
 * the report turns that into SaleConditions and picks a page reader by the actor. Categories take
 * their own road: lines are summed per product, products are matched to their active catalogue
 * entry, and the sums are gathered and sorted in memory on a single page. The report takes the
 * actor, the sort key and the range as already checked, so a query must come from the reader.
 */
#include "modules/report/sale_profit.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "http/query_readers.hpp"
#include "modules/report/catalogue_keys.hpp"
#include "modules/report/line_groups.hpp"
#include "modules/report/line_sums.hpp"
#include "modules/report/memory_groups.hpp"
#include "modules/report/record_lookups.hpp"
#include "modules/report/sale_statements.hpp"
#include "schema/model.hpp"
#include "store/side_storage.hpp"
#include "store/sqlite_sum.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

using Words = std::vector<std::string_view>;

constexpr std::array<std::string_view, 13> kSaleProfitActors = {
    "hour",    "date",         "weekday",  "monthday", "month",     "order",       "customer",
    "employee", "product",     "lineEmployee", "category", "orderType", "groupContact"};
// A category's sums, in the order of a product's (ProductLineSums).
using line_sums::kSumNames;

bool is_time_word(std::string_view actor) {
  return actor == "hour" || actor == "date" || actor == "weekday" || actor == "monthday" || actor == "month";
}
// These actors read SellLines instead of SellOrders, which changes both the status column and the
// default clock in sale_profit_conditions.
bool is_lines_word(std::string_view actor) {
  return actor == "product" || actor == "lineEmployee" || actor == "category";
}

// The actor's sort words and its default key. The time words sort by their
// own sum of profit: a bare "moneyProfit" would name one order of the bucket.
ActorSortWords sale_profit_sort_words(std::string_view actor) {
  const Words sums = {"totalQuantity", "totalNetAmount", "totalMoneyProfit", "totalMoneyPay", "totalMoneyRemain"};
  auto with = [&](Words head, Words tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  if (is_time_word(actor)) return {with(sums, {"timeNormal"}), "totalMoneyProfit"};
  // An order is a row of its own, so its default key is the stored "moneyProfit" column; the
  // signed value in the row is named "totalMoneyProfit".
  if (actor == "order") return {with(sums, {"time"}), "moneyProfit"};
  if (actor == "customer" || actor == "employee") return {with({"totalOrder"}, sums), "totalMoneyProfit"};
  if (is_lines_word(actor)) return {{"totalQuantity", "totalNetAmount", "totalMoneyProfit"}, "totalMoneyProfit"};
  return {with({"totalOrder", "totalCustomer"}, sums), "totalMoneyProfit"};
}

// The status word is read first, and a bad one fails even when the filter's arrayStatus would
// replace it. A missing or empty word reads as "completed". An arrayStatus that is not an array is
// ignored.
Result<std::vector<std::int64_t>> read_statuses(const QueryParams& params, const Json& filter) {
  const std::string* status = params.get("status");
  auto statuses = read_status_param(status && !status->empty() ? std::string_view(*status) : "completed");
  if (!statuses) return statuses;
  auto given = filter.is_object() ? filter.find("arrayStatus") : filter.end();
  if (filter.is_object() && given != filter.end() && given->is_array()) return read_status_list(*given);
  return statuses;
}

// The report's conditions over t (build_sale_profit_filter).
SaleConditions sale_profit_conditions(const Session& session, const SaleProfitQuery& query) {
  const bool lines = is_lines_word(query.actor);
  SaleConditions c;
  c.shop_id = session.shopId;
  c.status_column = lines ? "orderStatus" : "statusOfOrder";
  c.statuses = query.statuses;
  auto type = query.filter.is_object() ? query.filter.find("timeType") : query.filter.end();
  // The clock when the filter names none: "time" for lines, "changeStatusTime" for orders. An
  // unknown timeType leaves this default in place.
  c.clock = lines ? "time" : "changeStatusTime";
  // The clock is a string_view, so it is set to a literal and never to the filter's own text,
  // which would tie the conditions to the filter's lifetime.
  if (query.filter.is_object() && type != query.filter.end() && (*type == "changeStatusTime" || *type == "time"))
    c.clock = *type == "time" ? "time" : "changeStatusTime";
  c.start = query.range.start;
  c.end = query.range.end;
  // Either person makes plain() false, which among other things keeps the order page off its read
  // by keys.
  if (auto employee = filter_text_value(query.filter, "employeeId")) c.persons.emplace_back("employeeId", *employee);
  if (auto contact = filter_text_value(query.filter, "contactId")) c.persons.emplace_back("contactId", *contact);
  return c;
}

// "array" is left out when not given, while "total" is always present and null when there is none.
// A category request for page 1 thus answers an empty "result" and a null "total".
Json sale_profit_answer(std::vector<Json> rows, std::optional<Json> array, std::optional<Json> total) {
  Json body = Json::object();
  body["result"] = Json(std::move(rows));
  if (array) body["array"] = std::move(*array);
  body["total"] = total ? std::move(*total) : Json();
  return body;
}

// The lines' sums per product in the GROUP BY order: in memory where the
// lines qualify (line_groups.hpp), else by the grouped statement.
Result<std::vector<ProductLineSums>> line_sums_per_product(DbConn& conn, const Session& session,
                                                           const SaleProfitQuery& query) {
  // The statement below takes only the WHERE text and its values, so the term is empty and the
  // page 0; the categories are sorted after they are gathered.
  const SaleQuery sale = make_sale_query(sale_profit_conditions(session, query), SaleTerm{}, 0);
  // Two layers come back: an error ends the report, while an empty optional only means that the
  // lines do not qualify and the statement must run.
  auto in_memory = line_sums_per_product_in_memory(conn, sale);
  if (!in_memory) return std::unexpected(std::move(in_memory.error()));
  if (*in_memory) return std::move(**in_memory);
  const std::string sql = fmt::format(
      R"(SELECT SUM(t."quantity" * {0}) AS "totalSellQuantity", SUM(t."quantity" * {1}) AS "totalReturnQuantity", )"
      R"(SUM(t."netAmount" * {0}) AS "totalSellNetAmount", SUM(t."netAmount" * {1}) AS "totalReturnNetAmount", )"
      R"({2} AS "totalQuantity", {3} AS "totalNetAmount", t."productId" AS "productId", {4} AS "totalMoneyProfit")"
      R"( FROM "SellLines" t{5} GROUP BY t."productId")",
      kSaleFlagSql, kReturnFlagSql, signed_sum("quantity"), signed_sum("netAmount"), signed_sum("moneyProfit"),
      sale.where);
  auto rows = query_json_rows(conn, sql, sale.params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<ProductLineSums> out(rows->size());
  for (std::size_t i = 0; i < rows->size(); ++i) {
    Json& row = (*rows)[i];
    out[i].product = std::move(row["productId"]);
    // Cells are taken by name, so each name in kSumNames must be an alias of the statement above;
    // a missing one would come out as null and be added as 0.
    for (std::size_t s = 0; s < kSumNames.size(); ++s) out[i].sums[s] = std::move(row[std::string(kSumNames[s])]);
  }
  return out;
}

// Above this many products met, the whole catalogue is read once rather
// than each product by its key.
constexpr std::size_t kMostProductsByKey = 2000;

using CategoryOf = std::unordered_map<std::string, Json, StringHash, std::equal_to<>>;

// Product id -> category of the shop's active products among the rows'
// products (a hash map: the shop may have tens of thousands).
Result<CategoryOf> load_active_categories(DbConn& conn, const std::string& shop_id,
                                          const std::vector<ProductLineSums>& rows) {
  CategoryOf category_of;
  const auto met_count =
      std::ranges::count_if(rows, [](const ProductLineSums& row) { return row.product.is_string(); });
  // With no text product id among the rows there is nothing to look up, and every line falls in
  // the null category.
  if (met_count == 0) return category_of;
  const bool by_key = static_cast<std::size_t>(met_count) <= kMostProductsByKey;
  Json met = Json::array();
  if (by_key)
    for (const ProductLineSums& row : rows)
      if (row.product.is_string()) met.push_back(row.product);
  // The catalogue's covering index either way: by key it seeks each
  // product, whole it is the shop's entries, never the wide rows.
  static const std::string whole =
      fmt::format(R"(SELECT "productId", "categoryId" FROM {} WHERE "shopId" = ? AND "active" = 1 AND {})",
                  catalogue_keys_source(), kCatalogueKeysCondition);
  // The ids are bound as one JSON array, so the statement's text is the same for 1 product or 2000
  // and can be built once.
  static const std::string keyed = whole + R"( AND "productId" IN (SELECT "value" FROM json_each(?)))";
  auto st = conn.prepare(by_key ? keyed : whole);
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_static(1, shop_id);
  const std::string ids = by_key ? met.dump() : std::string();
  if (by_key) st->bind_static(2, ids);
  category_of.reserve(static_cast<std::size_t>(met_count));
  auto read = take_every_row(*st, [&](Stmt& row) {
    if (row.column_type(0) == SQLITE_TEXT)
      category_of.insert_or_assign(std::string(row.text_view(0)), column_json(row, 1, FieldType::Text));
    return true;
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return category_of;
}

// A category's row: the cells of its first product's row, its category
// after them, and its sums added product by product as numbers.
struct CategoryGroup {
  std::size_t first = 0;  // the position of its first product's row
  Json category;
  // Copied from the first product's cells. add_cell runs only from the second product on, so a
  // category of one product keeps its cells just as they were read.
  std::array<Json, kSumNames.size()> sums;
};

// `into` plus `cell`, each read as a number, as the answer's number.
void add_cell(Json& into, const Json& cell) { into = make_json_number(read_json_f64(into) + read_json_f64(cell)); }

// Every category at once: the lines summed per product, then the products
// gathered by the category of the shop's active product (null otherwise;
// a category whose id is the text "null" falls in with them).
Result<Json> aggregate_profit_by_category(DbConn& conn, const Session& session, const SaleProfitQuery& query) {
  // This must stay ahead of the conditions: for a later page read_sale_profit_query leaves the
  // range and the statuses unread.
  if (query.page > 0) return sale_profit_answer({}, std::nullopt, std::nullopt);
  auto rows = line_sums_per_product(conn, session, query);
  if (!rows) return std::unexpected(std::move(rows.error()));
  auto categories = load_active_categories(conn, session.shopId, *rows);
  if (!categories) return std::unexpected(std::move(categories.error()));
  const CategoryOf& category_of = *categories;

  KeyedGroups<std::size_t> positions;
  std::vector<CategoryGroup> groups;
  std::array<Json, kSumNames.size()> total{};  // null reads as 0
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const ProductLineSums& row = (*rows)[i];
    // A product that is not active, not in the catalogue or without a text id finds no category,
    // and its sums still count in the totals.
    auto product = row.product.is_string() ? category_of.find(row.product.get_ref<const std::string&>())
                                           : category_of.end();
    const Json* category = product == category_of.end() ? nullptr : &product->second;
    const std::string_view key =
        category && category->is_string() ? std::string_view(category->get_ref<const std::string&>()) : "null";
    for (std::size_t s = 0; s < total.size(); ++s) add_cell(total[s], row.sums[s]);
    // Positions are stored one past the index, so that 0 can mean a key not met before. The first
    // category is pushed to groups[0] and stored as 1; its next product reads 1 and adds to
    // groups[0].
    std::size_t& position = positions.of(key);
    if (position == 0) {
      groups.push_back(CategoryGroup{i, category ? *category : Json(), row.sums});
      position = groups.size();
    } else {
      CategoryGroup& group = groups[position - 1];
      for (std::size_t s = 0; s < group.sums.size(); ++s) add_cell(group.sums[s], row.sums[s]);
    }
  }

  std::vector<Json> answer_rows;
  answer_rows.reserve(groups.size());
  for (CategoryGroup& group : groups) {
    Json row = Json::object();
    // The cells are set in the column order of the grouped statement: the sums before the profit,
    // the product id, then the profit. The category comes last.
    for (std::size_t s = 0; s < line_sums::Profit; ++s) row[std::string(kSumNames[s])] = std::move(group.sums[s]);
    // The id is moved out of the product row, so after this loop only the number of rows may be
    // relied on.
    row["productId"] = std::move((*rows)[group.first].product);
    row[std::string(kSumNames[line_sums::Profit])] = std::move(group.sums[line_sums::Profit]);
    row["categoryId"] = std::move(group.category);
    answer_rows.push_back(std::move(row));
  }
  Json totals = Json::object();
  // Without any product row the totals hold "totalGroupBy" 0 and no sums.
  if (!rows->empty())
    for (std::size_t s = 0; s < total.size(); ++s) totals[std::string(kSumNames[s])] = std::move(total[s]);
  totals["totalGroupBy"] = static_cast<std::int64_t>(answer_rows.size());
  const bool ascending = query.sort_type == "ASC";
  // Categories with equal values stay in the order their first products were met, whichever the
  // direction. Descending swaps the operands instead of negating the test, since a comparison that
  // is true for equal values would break the sort's contract. A missing or null cell is read as a
  // number like any other.
  std::ranges::stable_sort(answer_rows, [&](const Json& a, const Json& b) {
    const double x = read_json_f64(a.value(query.sort_by, Json()));
    const double y = read_json_f64(b.value(query.sort_by, Json()));
    return ascending ? x < y : y < x;
  });
  return sale_profit_answer(std::move(answer_rows), std::nullopt, std::move(totals));
}

// The order term; "totalCustomer" of the order kinds is no column of their
// rows, so they sort by the count itself.
SaleTerm sale_profit_term(const SaleProfitQuery& query) {
  SaleTerm term = sale_term(query.sort_by, query.sort_type);
  // The customer groups' rows do carry a "totalCustomer" column, so for them the alias is enough.
  if (query.actor == "orderType" && query.sort_by == "totalCustomer") term.expression = R"(COUNT(DISTINCT t."contactId"))";
  return term;
}

// Counts the groups among all the shop's contacts, whatever the report's range or statuses.
// COUNT(DISTINCT) skips nulls: contacts in groups 3, 3, 5 and none give 2.
Result<std::int64_t> count_contact_groups(DbConn& conn, const std::string& shop_id) {
  auto row = query_json_first_row(conn, R"(SELECT COUNT(DISTINCT "groupId") AS "n" FROM "Contacts" WHERE "shopId" = ?)",
                                    {SqlValue{shop_id}});
  if (!row) return std::unexpected(std::move(row.error()));
  return row->value("n", std::int64_t{0});
}

}  // namespace

Result<SaleProfitQuery> read_sale_profit_query(std::string actor, const QueryParams& params) {
  auto head = read_actor_report_head(std::move(actor), params, 57, kSaleProfitActors, sale_profit_sort_words);
  if (!head) return std::unexpected(std::move(head.error()));
  SaleProfitQuery query;
  query.actor = std::move(head->actor);
  query.filter = std::move(head->filter);
  query.page = head->page;
  query.sort_type = std::move(head->sort_type);
  query.sort_by = std::move(head->sort_by);
  // Other actors keep the default offset and never fail on a bad clientGMTOffset.
  if (is_time_word(query.actor)) {
    auto offset = read_client_gmt_offset(params);
    if (!offset) return std::unexpected(std::move(offset.error()));
    query.client_gmt_offset = *offset;
  }
  // The answer for such a page is empty whatever the range, so a bad startTime or status raises no
  // error here.
  if (query.actor == "category" && query.page > 0) return query;
  auto range = read_time_range(params);
  if (!range) return std::unexpected(std::move(range.error()));
  query.range = std::move(*range);
  auto statuses = read_statuses(params, query.filter);
  if (!statuses) return std::unexpected(std::move(statuses.error()));
  query.statuses = std::move(*statuses);
  return query;
}

InputResult<SaleProfitQuery> read_sale_profit_request(Request& req) {
  return path_and_query_params(read_sale_profit_query)(req);
}

Result<Json> sale_profit_report(DbConn& conn, const Session& session, const SaleProfitQuery& query) {
  const std::string_view actor = query.actor;
  if (actor == "category") return aggregate_profit_by_category(conn, session, query);
  SaleConditions conditions = sale_profit_conditions(session, query);
  if (is_time_word(actor)) {
    auto page = query_time_actor_rows(conn, conditions, actor, query.filter, query.sort_by, query.sort_type, query.page,
                                      query.client_gmt_offset);
    if (!page) return std::unexpected(std::move(page.error()));
    return sale_profit_answer(std::move(page->rows), Json::array(), std::move(page->total));
  }
  // The conditions are moved into the query, so nothing below may read them; the time words have
  // returned by now.
  const SaleQuery sale = make_sale_query(std::move(conditions), sale_profit_term(query), query.page);
  Result<ReportPage> page = ReportPage{};
  // Names the id column whose records go beside the rows. It stays empty for orders, order kinds
  // and customer groups, which load none.
  std::string side_key;
  if (actor == "order") {
    page = query_order_rows(conn, sale);
  } else if (actor == "customer" || actor == "employee") {
    side_key = actor == "customer" ? "contactId" : "employeeId";
    page = query_order_person_rows(conn, sale, side_key);
  } else if (actor == "product" || actor == "lineEmployee") {
    side_key = actor == "product" ? "productId" : "employeeId";
    page = query_line_rows(conn, sale, side_key, LineSums::SellAndReturn);
  } else if (actor == "orderType") {
    page = query_order_type_rows(conn, sale);
  } else {
    // Only "groupContact" is left here. The reader is told not to count groups, because
    // "totalGroupBy" is set below from the shop's contacts, groups without a sale included. Later
    // pages have no total and skip that count.
    page = query_group_contact_rows(conn, sale, false);
    if (page && page->total) {
      auto groups = count_contact_groups(conn, session.shopId);
      if (!groups) return std::unexpected(std::move(groups.error()));
      (*page->total)["totalGroupBy"] = *groups;
    }
  }
  if (!page) return std::unexpected(std::move(page.error()));
  std::optional<Json> array;
  // Orders answer an empty "array", while order kinds and customer groups answer without the key.
  if (actor == "order") array = Json::array();
  if (!side_key.empty()) {
    // The records are looked up from the rows' ids, so this must come before the rows are moved
    // into the answer. The column list matters for products alone.
    auto records = records_beside_rows(conn, session, page->rows, side_key,
                                       {"productId", "productName", "images", "variantImages", "unit", "unitBase",
                                        "units", "properties", "classifies", "ratioToBaseUnit", "classifyId", "skuCode"});
    if (!records) return std::unexpected(std::move(records.error()));
    array = std::move(*records);
  }
  return sale_profit_answer(std::move(page->rows), std::move(array), std::move(page->total));
}

}  // namespace mirel

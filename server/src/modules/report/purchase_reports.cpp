#include "modules/report/purchase_reports.hpp"

#include <array>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "http/query_readers.hpp"
#include "modules/report/party_line_groups.hpp"
#include "modules/report/id_params.hpp"
#include "modules/report/product_lookup.hpp"
#include "modules/report/record_lookups.hpp"
#include "store/record_query.hpp"
#include "store/sql_conditions.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"
#include "store/json_rows.hpp"

namespace mirel {
namespace {

constexpr std::int64_t kPurchaseGroupPage = 500;
constexpr std::size_t kMostSearchChars = 255;
constexpr std::string_view kTextSearchLike = R"("textSearch" LIKE ? ESCAPE '\')";

const std::vector<FieldName>& purchase_product_columns() {
  static const std::vector<FieldName> columns = {"productId",  "groupId",         "productName", "images", "variantImages",
                                                 "unit",       "unitBase",        "units",       "properties",
                                                 "classifies", "ratioToBaseUnit", "classifyId",  "skuCode"};
  return columns;
}

// The party's UUID, the range, sortBy of `words` and sortType.
Result<PartyPurchaseQuery> read_party_query(const QueryParams& params, const std::string& id_name,
                                            std::span<const std::string_view> words, std::string_view fallback) {
  PartyPurchaseQuery query;
  auto id = read_uuid_param(params, id_name);
  if (!id) return std::unexpected(std::move(id.error()));
  query.party_id = std::move(*id);
  auto range = read_time_range(params);
  if (!range) return std::unexpected(std::move(range.error()));
  query.range = std::move(*range);
  auto sort_by = read_sort_by(params, words, fallback);
  if (!sort_by) return std::unexpected(std::move(sort_by.error()));
  query.sort_by = std::move(*sort_by);
  auto sort_type = read_sort_type(params);
  if (!sort_type) return std::unexpected(std::move(sort_type.error()));
  query.sort_type = std::move(*sort_type);
  return query;
}

// The sort term; "totalMoneyProfit" is no column of the rows, so it sorts by
// the lines' summed profit itself.
std::string purchase_order_term(const PartyPurchaseQuery& query) {
  if (query.sort_by == "totalMoneyProfit")
    return fmt::format(R"(SUM(t."moneyProfit") {})", query.sort_type == "ASC" ? "ASC NULLS LAST" : "DESC NULLS FIRST");
  return quoted_order_term(query.sort_by, query.sort_type);
}

std::size_t count_code_points(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

Json purchase_answer(std::vector<Json> rows, const char* map_key, Json map) {
  Json body = Json::object();
  body["result"] = Json(std::move(rows));
  body[map_key] = std::move(map);
  return body;
}

// The classifyId values (non-empty texts) of the shop's products whose
// textSearch matches the search: every word, or the whole folded text.
Result<std::vector<Json>> search_classify_ids(DbConn& conn, const std::string& shop_id, std::string_view text) {
  const std::string folded = normalize_search_text({std::optional<std::string_view>(text)});
  const std::vector<std::string> words = search_tokens(folded);
  WhereBuilder where;
  where_eq_text(where, R"("shopId")", shop_id);
  if (words.size() < 2) {
    where_raw(where, kTextSearchLike, {SqlValue{like_contains_pattern(folded)}});
  } else {
    std::vector<std::string> each;
    std::vector<SqlValue> values;
    for (const std::string& word : words) {
      each.emplace_back(kTextSearchLike);
      values.emplace_back(like_contains_pattern(word));
    }
    values.emplace_back(like_contains_pattern(folded));
    where_raw_owned(where, fmt::format("({}) OR {}", fmt::join(each, " AND "), kTextSearchLike), std::move(values));
  }
  auto rows = query_json_rows(
      conn, fmt::format(R"(SELECT "classifyId" AS "classifyId" FROM "Products"{} GROUP BY "classifyId")",
                        render_where(where.clauses)),
      where.params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<Json> ids;
  for (Json& row : *rows)
    if (const Json& id = row["classifyId"]; id.is_string() && !id.get_ref<const std::string&>().empty())
      ids.push_back(id);
  return ids;
}

// The page of the customer's variants with their last prices: grouped in
// memory from one read of the lines where they qualify
// (party_line_groups.hpp), else by the grouped statement and one
// statement per row for its last price.
Result<std::vector<Json>> bought_variant_rows(DbConn& conn, const WhereBuilder& where, const PartyPurchaseQuery& query) {
  auto in_memory = group_party_lines_in_memory(conn, where, query, PartyKind::Customer, kReportPageSize);
  if (!in_memory) return std::unexpected(std::move(in_memory.error()));
  if (*in_memory) return std::move(**in_memory);
  const std::string sql = fmt::format(
      R"(SELECT SUM(t."quantity" * t."ratioToBaseUnit") AS "totalQuantity", SUM(t."netAmount") AS "totalNetAmount", )"
      R"(MAX(t."time") AS "lastBuyTime", COUNT(DISTINCT t."orderId") AS "noTurn", t."classifyId" AS "classifyId")"
      R"( FROM "SellLines" t{} GROUP BY t."classifyId" ORDER BY {}, "classifyId" ASC NULLS LAST{})",
      render_where(where.clauses), purchase_order_term(query), page_limit_clause(query.page));
  auto rows = query_json_rows(conn, sql, where.params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  for (Json& row : *rows) {
    WhereBuilder variant = where;
    where_eq_value(variant, R"(t."classifyId")", json_to_sql_value(row["classifyId"]));
    auto price = query_json_first_row(
        conn,
        fmt::format(R"(SELECT t."priceReal" AS "priceReal" FROM "SellLines" t{} ORDER BY t."time" DESC, t."createdAt" DESC LIMIT 1)",
                    render_where(variant.clauses)),
        variant.params);
    if (!price) return std::unexpected(std::move(price.error()));
    row["lastPriceReal"] = price->value("priceReal", Json());
  }
  return rows;
}

}  // namespace

Result<PartyPurchaseQuery> read_import_by_supplier_query(const QueryParams& params) {
  static constexpr std::array<std::string_view, 1> kWords = {"totalQuantity"};
  return read_party_query(params, "contactId", kWords, "totalQuantity");
}

Result<Json> product_import_by_supplier(DbConn& conn, const Session& session, const PartyPurchaseQuery& query) {
  const std::string sql = fmt::format(
      R"(SELECT SUM("quantity") AS "totalQuantity", MAX("time") AS "lastSupplyTime", COUNT("lineId") AS "noTurn", )"
      R"("productId" AS "productId" FROM "ImportLines" WHERE "shopId" = ? AND "kindOfOrder" = 1 AND "contactId" = ?)"
      R"( AND "time" >= ? AND "time" <= ? AND "status" = 1 GROUP BY "productId" ORDER BY {} LIMIT {})",
      quoted_order_term(query.sort_by, query.sort_type), kPurchaseGroupPage);
  auto rows = query_json_rows(conn, sql, {SqlValue{session.shopId}, SqlValue{query.party_id},
                                            SqlValue{query.range.start}, SqlValue{query.range.end}});
  if (!rows) return std::unexpected(std::move(rows.error()));
  auto products = load_products_by_ids(conn, session.shopId, "productId", collect_field_values(*rows, "productId"),
                                       purchase_product_columns());
  if (!products) return std::unexpected(std::move(products.error()));
  return purchase_answer(std::move(*rows), "mapProducts", index_rows_by_key(std::move(*products), "productId"));
}

Result<PartyPurchaseQuery> read_customer_bought_query(const QueryParams& params) {
  static constexpr std::array<std::string_view, 3> kWords = {"totalQuantity", "totalNetAmount", "totalMoneyProfit"};
  auto query = read_party_query(params, "classifyId", kWords, "totalQuantity");
  if (!query) return query;
  auto page = read_page_param(params);
  if (!page) return std::unexpected(std::move(page.error()));
  query->page = *page;
  return query;
}

// The variant's customers: grouped in memory from one read of the
// variant's lines where they qualify (party_line_groups.hpp), else by the
// grouped statement.
Result<std::vector<Json>> variant_customer_rows(DbConn& conn, const Session& session, const PartyPurchaseQuery& query) {
  WhereBuilder where;
  where_eq_text(where, R"(t."shopId")", session.shopId);
  where_eq_text(where, R"(t."classifyId")", query.party_id);
  where_between(where, R"(t."time")", query.range.start, query.range.end);
  where_eq_int(where, R"(t."orderStatus")", 5);
  auto in_memory = group_party_lines_in_memory(conn, where, query, PartyKind::Variant, kPurchaseGroupPage);
  if (!in_memory) return std::unexpected(std::move(in_memory.error()));
  if (*in_memory) return std::move(**in_memory);
  const std::string sql = fmt::format(
      R"(SELECT SUM(t."quantity" * t."ratioToBaseUnit") AS "totalQuantity", SUM(t."netAmount") AS "totalNetAmount", )"
      R"(MAX(t."time") AS "lastBuyTime", COUNT(DISTINCT t."orderId") AS "noTurn", t."contactId" AS "contactId")"
      R"( FROM "SellLines" t WHERE t."shopId" = ? AND t."classifyId" = ? AND t."time" >= ? AND t."time" <= ?)"
      R"( AND t."orderStatus" = 5 GROUP BY t."contactId" ORDER BY {} LIMIT {} OFFSET {})",
      purchase_order_term(query), kPurchaseGroupPage, saturating_page_offset(query.page, kPurchaseGroupPage));
  return query_json_rows(conn, sql, {SqlValue{session.shopId}, SqlValue{query.party_id},
                                       SqlValue{query.range.start}, SqlValue{query.range.end}});
}

Result<Json> customer_bought_product(DbConn& conn, const Session& session, const PartyPurchaseQuery& query) {
  auto rows = variant_customer_rows(conn, session, query);
  if (!rows) return std::unexpected(std::move(rows.error()));
  auto contacts = load_contact_names(conn, session.shopId, collect_field_values(*rows, "contactId"));
  if (!contacts) return std::unexpected(std::move(contacts.error()));
  return purchase_answer(std::move(*rows), "mapContacts", index_rows_by_key(std::move(*contacts), "contactId"));
}

Result<PartyPurchaseQuery> read_bought_by_customer_query(const QueryParams& params) {
  static constexpr std::array<std::string_view, 4> kWords = {"totalQuantity", "totalNetAmount", "totalMoneyProfit",
                                                             "lastBuyTime"};
  auto query = read_party_query(params, "contactId", kWords, "lastBuyTime");
  if (!query) return query;
  auto page = read_nonnegative_page_index(params);
  if (!page) return std::unexpected(std::move(page.error()));
  query->page = *page;
  if (const std::string* text = params.get("textSearch")) {
    if (count_code_points(*text) > kMostSearchChars) return fail_validate();
    query->text_search = *text;
  }
  return query;
}

Result<Json> product_bought_by_customer(DbConn& conn, const Session& session, const PartyPurchaseQuery& query) {
  WhereBuilder where;
  where_eq_text(where, R"(t."shopId")", session.shopId);
  where_eq_text(where, R"(t."contactId")", query.party_id);
  where_between(where, R"(t."time")", query.range.start, query.range.end);
  where_eq_int(where, R"(t."orderStatus")", 5);
  if (!query.text_search.empty()) {
    auto ids = search_classify_ids(conn, session.shopId, query.text_search);
    if (!ids) return std::unexpected(std::move(ids.error()));
    if (ids->empty()) return purchase_answer({}, "mapProducts", Json::object());
    where_in_values(where, R"(t."classifyId")", *ids);
  }
  auto rows = bought_variant_rows(conn, where, query);
  if (!rows) return std::unexpected(std::move(rows.error()));
  auto products = load_products_by_ids(conn, session.shopId, "classifyId", collect_field_values(*rows, "classifyId"),
                                       purchase_product_columns());
  if (!products) return std::unexpected(std::move(products.error()));
  return purchase_answer(std::move(*rows), "mapProducts", index_rows_by_key(std::move(*products), "classifyId"));
}

}  // namespace mirel

/*
 * Keeps one balance row per money source and tax quarter, and serves those rows and the cash-book
 * entries behind them. compute_money_summaries gathers the sources into a MoneySummaries, sets
 * their openings, adds the grouped cash-book sums and upserts the result, in that order. The
 * statistic request and the update both go through it, while serve_money_sources returns what was
 * last stored. An opening can come from the previous quarter's stored closing balance, so a change
 * in an earlier quarter reaches a later one only when both are computed again, the earlier first.
 */
#include "modules/accounting/money_book.hpp"

#include <string>
#include <unordered_map>
#include <utility>

#include "modules/accounting/tax_period.hpp"
#include "shop/shop_record.hpp"
#include "store/json_rows.hpp"
#include "store/record_query.hpp"
#include "store/records.hpp"
#include "store/sql_conditions.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The entries statement writes this size out again as LIMIT 20. Change both together, or the pages
// will skip or repeat rows.
constexpr std::int64_t kMoneyPageSize = 20;

// The quarter's entries of one source that count for tax, on the alias-free
// CashBooks; values: shop, start, end, source.
constexpr std::string_view kSourceEntriesFrom =
    R"( FROM "CashBooks" WHERE "shopId" = ? AND "time" >= ? AND "time" < ? AND "validTax" = 1 AND "typeOfMoneyId" = ?)";

// The conflict target needs a unique index over these three columns. Columns absent from the SET
// list take their bound values only when the row is first inserted.
constexpr std::string_view kUpsertSummary =
    R"(INSERT INTO "TaxSummaryMoneys" ("id","shopId","taxTimeKey","typeOfMoneyId","label","openValue","importValue",)"
    R"("exportValue","endValue","openType","createdAt","updatedAt") VALUES (?,?,?,?,?,?,?,?,?,?,?,?))"
    R"( ON CONFLICT("shopId","taxTimeKey","typeOfMoneyId") DO UPDATE SET "openValue" = excluded."openValue",)"
    R"( "importValue" = excluded."importValue", "exportValue" = excluded."exportValue",)"
    R"( "endValue" = excluded."endValue", "updatedAt" = excluded."updatedAt")";

// The rows of a quarter as stored.
Result<std::vector<Json>> stored_summaries(DbConn& conn, std::string_view shop_id, std::string_view key) {
  return select_rows(conn, "TaxSummaryMoneys",
                     StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                            StoreFilter::Eq("taxTimeKey", std::string(key))}});
}

// The key of the quarter before.
std::string previous_quarter_key(const TaxQuarter& quarter) {
  // For example, the first quarter of 2025 gives "2024-Q4" and the third gives "2025-Q2".
  return quarter.quarter == 1 ? std::to_string(quarter.year - 1) + "-Q4"
                              : std::to_string(quarter.year) + "-Q" + std::to_string(quarter.quarter - 1);
}

// The first row of `rows` whose source is `id`, or nullptr.
const Json* row_of_source(const std::vector<Json>& rows, const std::string& id) {
  // The result points into `rows`, so the vector must outlive it and stay unchanged while it is
  // used.
  for (const Json& row : rows)
    if (read_string_field(row, "typeOfMoneyId") == id) return &row;
  return nullptr;
}

// The working rows by source, in the order the sources were first seen.
struct MoneySummaries {
  // Holds the order that the unordered map lacks. Both members must hold the same ids:
  // store_summaries looks each one up with at(), which throws on a missing row.
  std::vector<std::string> ids;
  std::unordered_map<std::string, Json> rows;

  void put(const std::string& id, Json label, std::string_view key, std::string_view shop_id) {
    // The test has to come before the assignment, which creates the key. A repeated id keeps its
    // first position, but its row starts again from zero with the later label.
    if (!rows.contains(id)) ids.push_back(id);
    rows[id] = Json{{"openValue", 0},   {"importValue", 0},           {"exportValue", 0},
                    {"endValue", 0},    {"label", std::move(label)},  {"openType", 0},
                    {"taxTimeKey", key}, {"shopId", shop_id},         {"typeOfMoneyId", id}};
  }
};

void add_to(Json& row, const char* field, double amount) {
  row[field] = make_json_number(number_field(row, field) + amount);
}

// Adds the quarter's receipts (type 1) and payments (type 2) of every
// source, in one grouped statement.
Status add_cash_book_sums(DbConn& conn, std::string_view shop_id, const TaxPeriod& period, MoneySummaries& set) {
  // With no sources there is nothing to sum, and the IN list below would be empty.
  if (set.ids.empty()) return {};
  std::vector<SqlValue> params{std::string(shop_id), period.start, period.end};
  // The ids are bound last, one for each placeholder of the IN list, after the shop and the two
  // time bounds.
  for (const std::string& id : set.ids) params.emplace_back(id);
  auto sums = query_json_rows(
      conn,
      R"(SELECT "typeOfMoneyId", "type", SUM("amount") AS "totalAmount" FROM "CashBooks" WHERE "shopId" = ?)"
      R"( AND "time" >= ? AND "time" < ? AND "validTax" = 1 AND "typeOfMoneyId" IN ()" +
          make_sql_placeholders(set.ids.size()) + R"() GROUP BY "typeOfMoneyId", "type")",
      params);
  if (!sums) return std::unexpected(sums.error());
  for (const Json& sum : *sums) {
    auto it = set.rows.find(read_string_field(sum, "typeOfMoneyId"));
    if (it == set.rows.end()) continue;
    const double amount = number_field(sum, "totalAmount");
    const std::int64_t type = integer_field(sum, "type");
    // endValue already holds the opening here. With an opening of 100, receipts of 50 and payments
    // of 30, it goes to 150 and then 120, with importValue 50 and exportValue 30. Entries of other
    // types change nothing.
    if (type == 1) {
      add_to(it->second, "importValue", amount);
      add_to(it->second, "endValue", amount);
    } else if (type == 2) {
      add_to(it->second, "exportValue", amount);
      add_to(it->second, "endValue", -amount);
    }
  }
  return {};
}

Status store_summaries(DbConn& conn, std::string_view shop_id, std::string_view key, const MoneySummaries& set) {
  const std::string now = format_now_iso();
  auto statement = conn.prepare(kUpsertSummary);
  if (!statement) return std::unexpected(statement.error());
  // One prepared statement is bound again for each source. An error midway leaves the earlier rows
  // written, so the caller's transaction has to undo them.
  for (const std::string& id : set.ids) {
    const Json& row = set.rows.at(id);
    statement->bind_all({generate_uuid(), std::string(shop_id), std::string(key), id,
                         json_to_sql_value(field_or_null(row, "label")), number_field(row, "openValue"),
                         number_field(row, "importValue"), number_field(row, "exportValue"),
                         number_field(row, "endValue"), integer_field(row, "openType"), now, now});
    if (auto written = statement->run(); !written) return std::unexpected(written.error());
  }
  return {};
}

}  // namespace

Result<std::vector<Json>> compute_money_summaries(DbConn& conn, std::string_view shop_id, std::string_view key) {
  auto period = resolve_tax_period(key);
  if (!period) return std::unexpected(period.error());
  auto quarter = parse_tax_time_key(key);
  if (!quarter) return std::unexpected(quarter.error());
  // Read before the upsert overwrites these rows, because a fixed opening and its openType are
  // taken from them.
  auto stored = stored_summaries(conn, shop_id, key);
  if (!stored) return std::unexpected(stored.error());
  // The previous quarter is taken as stored and not recomputed.
  auto previous = stored_summaries(conn, shop_id, previous_quarter_key(*quarter));
  if (!previous) return std::unexpected(previous.error());
  auto shop = find_shop_row(conn, shop_id, std::vector<FieldName>{"typesOfMoney"});
  if (!shop) return std::unexpected(shop.error());

  MoneySummaries set;
  if (*shop)
    for (const Json& source : array_field_or_empty(**shop, "typesOfMoney"))
      set.put(read_string_field(source, "id"), clone_field_value(source, "label"), key, shop_id);
  for (const Json& row : *stored) {
    std::string id = read_string_field(row, "typeOfMoneyId");
    // Without this skip, put would replace the label from the shop's record with the stored one.
    if (set.rows.contains(id)) continue;
    const Json* label = truthy_member_of(row, "label");
    set.put(id, label ? Json(read_string_field(row, "label")) : Json(""), key, shop_id);
  }
  for (const std::string& id : set.ids) {
    Json& row = set.rows[id];
    const Json* own = row_of_source(*stored, id);
    const Json* opening = nullptr;
    const char* field = "endValue";
    // With a stored openValue of 500 and a previous endValue of 300, a row whose openType is 1
    // opens at 500 and one whose openType is 0 opens at 300.
    if (own && truthy_field(*own, "openType")) {
      opening = own;
      field = "openValue";
    } else {
      opening = row_of_source(*previous, id);
    }
    // endValue starts at the opening too, since the sums are only added to it; this must therefore
    // run before add_cash_book_sums. A source with no row to open from stays at 0.
    if (opening) row["openValue"] = row["endValue"] = make_json_number(number_field(*opening, field));
    if (own) row["openType"] = field_or_null(*own, "openType");
  }
  if (auto summed = add_cash_book_sums(conn, shop_id, *period, set); !summed) return std::unexpected(summed.error());
  if (auto written = store_summaries(conn, shop_id, key, set); !written) return std::unexpected(written.error());

  std::vector<Json> out;
  out.reserve(set.ids.size());
  // Moves the rows out of the set, so it must follow store_summaries.
  for (const std::string& id : set.ids) out.push_back(std::move(set.rows[id]));
  return out;
}

Result<Json> serve_money_sources(DbConn& conn, const Session& session, const QueryParams& query) {
  auto rows = stored_summaries(conn, session.shopId, read_tax_time_key(query));
  if (!rows) return std::unexpected(rows.error());
  return Json{{"moneySource", Json(std::move(*rows))}};
}

Result<Json> serve_money_statistic(DbConn& conn, const Session& session, const QueryParams& query) {
  // This read also writes the quarter's rows, so it needs a transaction that can write.
  auto rows = compute_money_summaries(conn, session.shopId, read_tax_time_key(query));
  if (!rows) return std::unexpected(rows.error());
  return Json{{"statistic", Json(std::move(*rows))}};
}

Result<Json> serve_money_entries(DbConn& conn, const Session& session, const QueryParams& query) {
  auto period = resolve_tax_period(read_tax_time_key(query));
  if (!period) return std::unexpected(period.error());
  // Changes the bounds in place, so it must precede the building of `params`; the list and the
  // count then cover the same narrowed range.
  narrow_period_by_time_filter(query, period->start, period->end);
  const std::int64_t page = read_tax_page_index(query);
  const std::string* money_id = query.get("moneyId");
  const std::vector<SqlValue> params{session.shopId, period->start, period->end, money_id ? *money_id : std::string()};
  // Pages count from 0: page 2 skips 2 × 20 = 40 rows.
  auto entries = query_json_rows(conn,
                                 R"(SELECT "cashBookId", "time", "amount", "note", "type")" + std::string(kSourceEntriesFrom) +
                                     R"( ORDER BY "time" LIMIT 20 OFFSET )" +
                                     std::to_string(saturating_page_offset(page, kMoneyPageSize)),
                                 params);
  if (!entries) return std::unexpected(entries.error());
  // Stays null on later pages, which skip the count query.
  Json statistic;
  if (page == 0) {
    auto count = query_json_rows(conn, R"(SELECT COUNT("cashBookId") AS "totalOrder")" + std::string(kSourceEntriesFrom),
                                 params);
    if (!count) return std::unexpected(count.error());
    if (!count->empty()) statistic = std::move(count->front());
  }
  return Json{{"transactions", Json(std::move(*entries))}, {"statisticInfo", std::move(statistic)}};
}

Result<Json> update_money_summary(DbConn& conn, const Session& session, const QueryAndBody& input) {
  const std::string key = read_tax_time_key(input.query);
  if (auto checked = parse_tax_time_key(key); !checked) return std::unexpected(checked.error());
  const std::string* source_param = input.query.get("typeOfMoneyId");
  const std::string source = source_param ? *source_param : std::string();
  Json changes = parse_json_body_object(input.body);
  // These fields identify the row. A body that changed them would move it to another shop, quarter
  // or source, and the read at the end would miss it.
  for (const char* fixed : {"shopId", "taxTimeKey", "typeOfMoneyId"}) changes.erase(fixed);
  const std::vector<StoreFilter> row_of = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("taxTimeKey", key),
                                           StoreFilter::Eq("typeOfMoneyId", source)};
  // The update must come first, as the recomputation reads openValue and openType back from the
  // stored row. Sending openValue 500 with openType 1 in a quarter with receipts of 50 gives an
  // endValue of 550. Sums sent in the body are overwritten by the computed ones.
  if (auto updated = update_rows(conn, "TaxSummaryMoneys", changes, row_of); !updated)
    return std::unexpected(updated.error());
  if (auto computed = compute_money_summaries(conn, session.shopId, key); !computed)
    return std::unexpected(computed.error());
  // Read after the recomputation, which inserts a row for a shop source that had none. The result
  // is null only when the source is neither in the shop's list nor stored.
  auto row = select_first_row(conn, "TaxSummaryMoneys", row_of);
  if (!row) return std::unexpected(row.error());
  return Json{{"money", *row ? std::move(**row) : Json()}};
}

}  // namespace mirel

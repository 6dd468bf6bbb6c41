#include "modules/report/shop_report.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "http/query_readers.hpp"
#include "modules/report/narrow_order_indexes.hpp"
#include "schema/model.hpp"
#include "store/exact_sum.hpp"
#include "store/sqlite_sum.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr std::int64_t kNoStatus = -999;

// How a chart measure folds a bucket's orders: a sum, a count of non-null
// values, a count of distinct ones.
enum class Fold { Sum, Count, Distinct };

// A chart measure: its value over t, its default and allowed statuses, and
// the same as a fold of one term per order (`term_sql`).
struct ShopMeasure {
  std::string_view word;
  std::string value_sql;
  std::vector<std::int64_t> defaults;
  std::vector<std::int64_t> allowed;
  Fold fold;
  std::string term_sql;
};

const std::vector<ShopMeasure>& shop_measures() {
  static const std::string signed_net = fmt::format(R"(t."netAmount" * {})", kOrderSignSql);
  static const std::vector<ShopMeasure> measures = {
      {"income", fmt::format("SUM({})", signed_net), {5, 7}, {5, 4, 2, 1, 7}, Fold::Sum, signed_net},
      {"numberOfOrder", R"(COUNT(t."orderId"))", {5}, {5, 4, 2, 1}, Fold::Count, R"(t."orderId")"},
      {"totalCustomer", R"(COUNT(DISTINCT t."contactId"))", {5}, {5, 4, 2, 1}, Fold::Distinct, R"(t."contactId")"},
      {"totalNewCustomer", R"(COUNT(DISTINCT t."contactId"))", {5}, {5, 4, 2, 1}, Fold::Distinct, R"(t."contactId")"},
      {"numberOfCancelOrder", R"(COUNT(t."orderId"))", {6}, {6}, Fold::Count, R"(t."orderId")"},
  };
  return measures;
}

std::string ranged_column(const std::string& column) { return fmt::format(R"(t."{}")", column); }

// Where a pass reads the range's orders: the table on the planner's choice,
// or, for a range of the order status's clock while every order has its
// orderId, the reports' narrow index of that clock (narrow_order_indexes.hpp),
// which holds every column the passes read but the orderId: there each row
// is an order COUNT("orderId") counts.
struct OrdersRead {
  bool narrow = false;

  // An empty status list is a constant false term, with which SQLite finds
  // no plan on a named partial index.
  static Result<OrdersRead> of(DbConn& conn, const std::string& time_column,
                               const std::vector<std::int64_t>& statuses) {
    if (time_column != "changeStatusTime" || statuses.empty()) return OrdersRead{};
    auto keyed = orders_all_keyed(conn);
    if (!keyed) return std::unexpected(std::move(keyed.error()));
    return OrdersRead{*keyed};
  }
  // FROM and WHERE over t, from the conditions' WHERE.
  std::string from(const std::string& where_sql) const {
    if (!narrow) return R"( FROM "SellOrders" t)" + where_sql;
    return narrow_orders_from(kShopReportIndexName, where_sql);
  }
  // A term over t as the pass reads it: t."orderId" (what the counts count)
  // is every row's 1 on the narrow index.
  std::string term(const std::string& term_sql) const {
    return narrow && term_sql == R"(t."orderId")" ? std::string("1") : term_sql;
  }
};

// One group of the shop report: its two exact sums, its orders and its
// customers.
struct ShopReportGroup {
  ExactSum net_amount, money_pay;
  std::int64_t orders = 0;
  std::unordered_set<std::string, StringHash, std::equal_to<>> customers;
};

// The shop report's rows from one pass over the range's orders: each group
// summed exactly (so the order the rows come in does not matter) and its
// customers counted in a hash set, in place of the statement's sort of every
// order into a temporary B-tree and a distinct index per group. The groups
// come in the GROUP BY order. std::nullopt (the caller runs the statement)
// for a status that is no integer, a visit count that is no number or null,
// an amount the exact sums do not take, a customer that is no text or null,
// or an uncertain sum.
Result<std::optional<std::vector<Json>>> shop_report_in_memory(DbConn& conn, const OrdersRead& read,
                                                               const std::string& where_sql,
                                                               const std::vector<SqlValue>& params) {
  using Rows = std::optional<std::vector<Json>>;
  auto st = conn.prepare(fmt::format(R"(SELECT t."statusOfOrder", t."turnVisit", t."netAmount", t."moneyPay", )"
                                     R"({} IS NOT NULL, t."contactId"{})",
                                     read.term(R"(t."orderId")"), read.from(where_sql)));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(params);
  std::map<std::pair<std::int64_t, int>, ShopReportGroup> groups;
  auto taken = take_every_row(*st, [&](Stmt& row) {
    if (row.column_type(0) != SQLITE_INTEGER) return false;
    const int visit_type = row.column_type(1);
    int visit = 1;  // CASE WHEN turnVisit > 1 THEN 2 ELSE 1 END
    if (visit_type == SQLITE_INTEGER) visit = row.int64(1) > 1 ? 2 : 1;
    else if (visit_type == SQLITE_FLOAT) visit = row.real(1) > 1 ? 2 : 1;
    else if (visit_type != SQLITE_NULL) return false;
    const int customer_type = row.column_type(5);
    if (customer_type != SQLITE_TEXT && customer_type != SQLITE_NULL) return false;
    ShopReportGroup& g = groups[{row.int64(0), visit}];
    if (!add_exact_amount(row, 2, g.net_amount) || !add_exact_amount(row, 3, g.money_pay)) return false;
    g.orders += row.int64(4);
    // Looked up by its view first: most orders are of a customer met already.
    if (customer_type == SQLITE_TEXT && !g.customers.contains(row.text_view(5))) g.customers.emplace(row.text_view(5));
    return true;
  });
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!*taken) return Rows();
  std::vector<Json> rows;
  for (const auto& [key, g] : groups) {
    std::optional<Json> net = exact_sum_cell(g.net_amount), pay = exact_sum_cell(g.money_pay);
    if (!net || !pay) return Rows();
    rows.push_back(Json{{"statusOfOrder", key.first},
                        {"totalNetAmount", std::move(*net)},
                        {"totalMoneyPay", std::move(*pay)},
                        {"totalOrder", g.orders},
                        {"totalCustomer", static_cast<std::int64_t>(g.customers.size())},
                        {"normalizeTurnVisit", key.second}});
  }
  return Rows(std::move(rows));
}

// A chart bucket as SQLite typed it: text, integer or null.
struct BucketValue {
  int type = SQLITE_NULL;
  std::string text;
  std::int64_t number = 0;
};

BucketValue bucket_value(const Stmt& st, int col) {
  BucketValue value{st.column_type(col), {}, 0};
  if (value.type == SQLITE_TEXT) value.text = std::string(st.text_view(col));
  if (value.type == SQLITE_INTEGER) value.number = st.int64(col);
  return value;
}

// Whether `t` is a time in the store's canonical form, YYYY-MM-DDTHH:MM:SS.sssZ
// with minutes and seconds below 60.
bool canonical_time(std::string_view t) {
  if (t.size() != 24 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' ||
      t[19] != '.' || t[23] != 'Z' || t[14] > '5' || t[17] > '5')
    return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22})
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

// The buckets of canonical times in a zone of whole hours, one per UTC hour
// met: SQLite's bucket (`bucket_sql`, an expression over ?1) of the hour's
// first instant. Every bucket is a local date, month, hour, weekday or day
// of the month, which in such a zone is the same for every instant of the
// hour.
class HourBuckets {
 public:
  static Result<HourBuckets> prepare(DbConn& conn, const std::string& bucket_sql) {
    auto st = conn.prepare_uncached("SELECT " + bucket_sql);
    if (!st) return std::unexpected(std::move(st.error()));
    return HourBuckets(std::move(*st));
  }
  // nullptr for a time in another form, or a failed read (then error()).
  const BucketValue* of(std::string_view time) {
    if (!canonical_time(time)) return nullptr;
    std::string hour(time.substr(0, 13));
    if (auto found = hours_.find(hour); found != hours_.end()) return &found->second;
    st_.bind_all({hour + ":00:00.000Z"});
    auto stepped = st_.step();
    std::optional<BucketValue> value;
    if (stepped && *stepped) value = bucket_value(st_, 0);
    if (!stepped) error_ = std::unexpected(std::move(stepped.error()));
    sqlite3_reset(st_.raw());
    if (!value) return nullptr;
    return &hours_.emplace(std::move(hour), std::move(*value)).first->second;
  }
  Status& error() { return error_; }

 private:
  explicit HourBuckets(Stmt st) : st_(std::move(st)) {}
  Stmt st_;
  std::unordered_map<std::string, BucketValue> hours_;
  Status error_;
};

// A chart's buckets folded as the measure folds them: text buckets (a day,
// a month) or integer ones (an hour, a weekday), not both, each kind in its
// own order as SQLite sorts it, the null bucket last.
struct ChartFolds {
  struct Bucket {
    ExactSum sum;
    std::int64_t count = 0;
    std::unordered_set<std::string> distinct;
  };
  const ShopMeasure& measure;
  std::map<std::string, Bucket> texts;
  std::map<std::int64_t, Bucket> numbers;
  std::optional<Bucket> null_bucket;

  // Folds the row's term (column 1) into its bucket; false for a row the
  // folds do not take.
  bool add(const BucketValue& bucket, const Stmt& row) {
    if (bucket.type != SQLITE_TEXT && bucket.type != SQLITE_INTEGER && bucket.type != SQLITE_NULL) return false;
    if ((bucket.type == SQLITE_TEXT && !numbers.empty()) || (bucket.type == SQLITE_INTEGER && !texts.empty()))
      return false;
    Bucket& b = bucket.type == SQLITE_TEXT      ? texts[bucket.text]
                : bucket.type == SQLITE_INTEGER ? numbers[bucket.number]
                                                : (null_bucket ? *null_bucket : null_bucket.emplace());
    const int term_type = row.column_type(1);
    switch (measure.fold) {
      case Fold::Sum:
        return add_exact_amount(row, 1, b.sum);
      case Fold::Count:
        b.count += term_type != SQLITE_NULL;
        return true;
      case Fold::Distinct:
        if (term_type == SQLITE_TEXT) b.distinct.emplace(row.text_view(1));
        return term_type == SQLITE_TEXT || term_type == SQLITE_NULL;
    }
    return false;
  }

  // The rows {timeNormal, <measure>} in order; std::nullopt for an
  // uncertain sum.
  std::optional<std::vector<Json>> rows() const {
    std::vector<Json> out;
    auto add_row = [&](Json bucket, const Bucket& b) {
      Json value;
      if (measure.fold == Fold::Sum) {
        std::optional<Json> cell = exact_sum_cell(b.sum);
        if (!cell) return false;
        value = std::move(*cell);
      } else {
        value = measure.fold == Fold::Count ? b.count : static_cast<std::int64_t>(b.distinct.size());
      }
      out.push_back(Json{{"timeNormal", std::move(bucket)}, {std::string(measure.word), std::move(value)}});
      return true;
    };
    for (const auto& [bucket, b] : texts)
      if (!add_row(Json(bucket), b)) return std::nullopt;
    for (const auto& [bucket, b] : numbers)
      if (!add_row(Json(bucket), b)) return std::nullopt;
    if (null_bucket && !add_row(Json(), *null_bucket)) return std::nullopt;
    return out;
  }
};

// The chart's rows {timeNormal, <measure>} from one pass over the range's
// orders, each bucket folded in memory (a sum exactly, so the order of the
// rows does not matter) in place of the statement's sort of every order, in
// the statement's order (buckets ascending, null last). std::nullopt (the
// caller runs the statement) for a bucket neither text, integer nor null,
// texts and integers among the buckets, a summed term that is no REAL or
// null or one the exact sums do not take, a distinct term that is no text
// or null, or an uncertain sum.
//
// The bucket is SQLite's expression `bucket_sql` of each order; with
// `hour_bucket_sql` (the same over ?1, for a zone of whole hours) the pass
// reads the order time instead and takes its bucket by the hour
// (HourBuckets); a time in another form gives std::nullopt.
Result<std::optional<std::vector<Json>>> shop_chart_in_memory(DbConn& conn, const OrdersRead& read,
                                                              const ShopMeasure& measure,
                                                              const std::string& bucket_sql,
                                                              const std::string* hour_bucket_sql,
                                                              const std::string& where_sql,
                                                              const std::vector<SqlValue>& params) {
  using Rows = std::optional<std::vector<Json>>;
  auto st = conn.prepare(fmt::format(R"(SELECT {}, {}{})", hour_bucket_sql ? std::string(R"(t."time")") : bucket_sql,
                                     read.term(measure.term_sql), read.from(where_sql)));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(params);
  std::optional<HourBuckets> hours;
  if (hour_bucket_sql) {
    auto prepared = HourBuckets::prepare(conn, *hour_bucket_sql);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    hours.emplace(std::move(*prepared));
  }
  ChartFolds folds{measure, {}, {}, {}};
  auto taken = take_every_row(*st, [&](Stmt& row) {
    if (!hours) return folds.add(bucket_value(row, 0), row);
    if (row.column_type(0) != SQLITE_TEXT) return false;
    const BucketValue* bucket = hours->of(row.text_view(0));
    return bucket != nullptr && folds.add(*bucket, row);
  });
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (hours && !hours->error()) return std::unexpected(std::move(hours->error().error()));
  if (!*taken) return Rows();
  return folds.rows();
}

}  // namespace

Result<std::string> read_time_type_param(const QueryParams& query) {
  const std::string* text = query.get("timeType");
  if (!text || text->empty()) return std::string("changeStatusTime");
  if (*text == "time" || *text == "changeStatusTime") return *text;
  return fail_validate();
}

std::vector<std::int64_t> read_array_status(const Json& filter, const std::vector<std::int64_t>& fallback) {
  if (!filter.is_object()) return fallback;
  auto it = filter.find("arrayStatus");
  if (it == filter.end() || !it->is_array() || it->empty()) return fallback;
  return read_status_list(*it);
}

std::vector<std::int64_t> restrict_status_list(const Json& filter, const std::vector<std::int64_t>& fallback,
                                               const std::vector<std::int64_t>& allowed) {
  std::vector<std::int64_t> kept;
  for (std::int64_t status : read_array_status(filter, fallback))
    if (std::ranges::find(allowed, status) != allowed.end()) kept.push_back(status);
  if (kept.empty()) kept.push_back(kNoStatus);
  return kept;
}

Result<ShopReportQuery> read_shop_report_query(const QueryParams& params) {
  auto column = read_time_type_param(params);
  if (!column) return std::unexpected(std::move(column.error()));
  auto range = read_time_range(params);
  if (!range) return std::unexpected(std::move(range.error()));
  return ShopReportQuery{std::move(*column), std::move(*range),
                         read_array_status(read_filter_param(params, Json()), {5, 4, 6, 7})};
}

Result<Json> shop_report(DbConn& conn, const Session& session, const ShopReportQuery& query) {
  WhereBuilder where;
  where_eq_text(where, R"(t."shopId")", session.shopId);
  where_between(where, ranged_column(query.time_column), query.range.start, query.range.end);
  where_in_ints(where, R"(t."statusOfOrder")", query.statuses);
  auto read = OrdersRead::of(conn, query.time_column, query.statuses);
  if (!read) return std::unexpected(std::move(read.error()));
  auto grouped = shop_report_in_memory(conn, *read, render_where(where.clauses), where.params);
  if (!grouped) return std::unexpected(std::move(grouped.error()));
  if (*grouped) return Json{{"data", Json(std::move(**grouped))}};
  const std::string sql = fmt::format(
      R"(SELECT t."statusOfOrder" AS "statusOfOrder", SUM(t."netAmount") AS "totalNetAmount", )"
      R"(SUM(t."moneyPay") AS "totalMoneyPay", COUNT(t."orderId") AS "totalOrder", )"
      R"(COUNT(DISTINCT t."contactId") AS "totalCustomer", )"
      R"(CASE WHEN t."turnVisit" > 1 THEN 2 ELSE 1 END AS "normalizeTurnVisit")"
      R"( FROM "SellOrders" t{} GROUP BY t."statusOfOrder", "normalizeTurnVisit")",
      render_where(where.clauses));
  auto rows = query_json_rows(conn, sql, where.params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  return Json{{"data", Json(std::move(*rows))}};
}

Result<ShopChartQuery> read_shop_chart_query(const QueryParams& params) {
  ShopChartQuery query;
  auto column = read_time_type_param(params);
  if (!column) return std::unexpected(std::move(column.error()));
  query.time_column = std::move(*column);
  auto range = read_time_range(params);
  if (!range) return std::unexpected(std::move(range.error()));
  query.range = std::move(*range);
  const Json filter = read_filter_param(params, Json());
  auto offset = read_client_gmt_offset(params);
  if (!offset) return std::unexpected(std::move(offset.error()));
  query.client_gmt_offset = *offset;
  const std::string* interval = params.get("interval");
  query.interval = choose_chart_interval(query.range.start, query.range.end,
                                         interval ? std::optional<std::string_view>(*interval) : std::nullopt);
  const std::string* actor = params.get("actor");
  if (!actor || actor->empty()) return query;
  auto measure = std::ranges::find(shop_measures(), std::string_view(*actor), &ShopMeasure::word);
  if (measure == shop_measures().end()) return fail_validate();
  query.measure = *actor;
  query.statuses = restrict_status_list(filter, measure->defaults, measure->allowed);
  return query;
}

Result<Json> shop_chart(DbConn& conn, const Session& session, const ShopChartQuery& query) {
  if (query.measure.empty()) return Json{{"data", Json::array()}};
  const ShopMeasure& measure = *std::ranges::find(shop_measures(), std::string_view(query.measure), &ShopMeasure::word);
  WhereBuilder where;
  where_eq_text(where, R"(t."shopId")", session.shopId);
  where_in_ints(where, R"(t."statusOfOrder")", query.statuses);
  where_between(where, ranged_column(query.time_column), query.range.start, query.range.end);
  if (measure.word == "totalNewCustomer") where_eq_int(where, R"(t."turnVisit")", 1);
  const std::string bucket = bucket_sql_expr(R"(t."time")", query.interval, query.client_gmt_offset);
  const std::string where_sql = render_where(where.clauses);
  auto read = OrdersRead::of(conn, query.time_column, query.statuses);
  if (!read) return std::unexpected(std::move(read.error()));
  std::optional<std::vector<Json>> folded;
  if (local_offset_minutes(query.client_gmt_offset) % 60 == 0) {
    const std::string of_hour = bucket_sql_expr("?1", query.interval, query.client_gmt_offset);
    auto by_hour = shop_chart_in_memory(conn, *read, measure, bucket, &of_hour, where_sql, where.params);
    if (!by_hour) return std::unexpected(std::move(by_hour.error()));
    folded = std::move(*by_hour);
  }
  Result<std::optional<std::vector<Json>>> rows = std::move(folded);
  if (!*rows) rows = shop_chart_in_memory(conn, *read, measure, bucket, nullptr, where_sql, where.params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (!*rows) {
    const std::string sql = fmt::format(
        R"(SELECT {} AS "timeNormal", {} AS "{}" FROM "SellOrders" t{} GROUP BY "timeNormal" ORDER BY "timeNormal" ASC NULLS LAST)",
        bucket, measure.value_sql, measure.word, where_sql);
    auto statement = query_json_rows(conn, sql, where.params);
    if (!statement) return std::unexpected(std::move(statement.error()));
    *rows = std::move(*statement);
  }
  normalize_time_buckets(**rows, query.interval, query.client_gmt_offset);
  return Json{{"data", Json(std::move(**rows))}};
}

}  // namespace mirel

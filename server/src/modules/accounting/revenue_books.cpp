/*
 * Answers the tax-book routes by turning a quarter key into a period, reading the matching
 * TaxLines and shaping them into pages of orders or totals by rate. The reads try up to three
 * sources in turn: kept sums, a fold over the ordered lines, then grouped SQL. An empty optional
 * from one source means the next is tried, while an error ends the request. Book pages then get
 * their SellOrders rows attached, and the books for a given rate add tax amounts to the first
 * page's statistic. The TaxLines statements share one FROM text and one order of bound values.
 */
#include "modules/accounting/revenue_books.hpp"

#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

#include "modules/accounting/cost_summary.hpp"
#include "modules/accounting/kept_revenue_sums.hpp"
#include "modules/accounting/revenue_fold.hpp"
#include "modules/accounting/revenue_sums.hpp"
#include "modules/accounting/tax_period.hpp"
#include "store/json_rows.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Has to equal the LIMIT 20 in grouped_revenue_orders and the fold's own page size. With 25 here,
// page 1 of the grouped statement would start at row 25 and rows 20 to 24 would appear on no page.
constexpr std::int64_t kBookPageSize = 20;

// A rate as a statement value: NaN binds as null, which equals nothing.
SqlValue rate_value(double rate) { return std::isnan(rate) ? SqlValue{} : SqlValue{rate}; }

// A book total read as a number: a JSON number as it is, anything else 0.
double book_total(const Json& statistic) {
  return number_field_numbers_only(statistic, "totalNetAmount");
}

// The shop's orders of the page's rows, by order id text, each with
// metaInfo replaced by its metaProducts (an empty list when there is none).
Result<std::unordered_map<std::string, Json>> load_book_orders(DbConn& conn, const Session& session,
                                                               const std::vector<Json>& rows) {
  std::unordered_map<std::string, Json> by_id;
  // An empty page needs no order lookup, so no statement runs with an empty id list.
  if (rows.empty()) return by_id;
  std::vector<Json> ids;
  ids.reserve(rows.size());
  // Ids can repeat here, because an order whose lines have two times fills two rows. The map still
  // ends with one entry per order.
  for (const Json& row : rows) ids.push_back(field_or_null(row, "orderId"));
  auto orders = select_rows(conn, "SellOrders",
                            StoreQuery{.filters = {StoreFilter::Eq("shopId", session.shopId),
                                                   StoreFilter::In("orderId", std::move(ids))},
                                       .columns = std::vector<FieldName>{"orderId", "orderCode", "optionOrderCode",
                                                                         "kindOfOrder", "metaInfo"}});
  if (!orders) return std::unexpected(orders.error());
  for (Json& order : *orders) {
    const Json& meta = field_or_null(order, "metaInfo");
    const Json* products = meta.is_object() ? member_of(meta, "metaProducts") : nullptr;
    // `products` points into the order's metaInfo, so the list is copied out before the erase
    // below, which would leave the pointer dangling.
    Json meta_products = products && !products->is_null() ? *products : Json::array();
    order.erase("metaInfo");
    order["metaProducts"] = std::move(meta_products);
    std::string id = read_string_field(order, "orderId");  // before the move: Json's assignment takes its value first
    by_id[std::move(id)] = std::move(order);
  }
  return by_id;
}

// The answer of a book: its orders and its statistic.
Json book_answer(RevenueOrdersPage page) {
  Json orders = Json::array();
  for (Json& row : page.orders) orders.push_back(std::move(row));
  return Json{{"orders", std::move(orders)}, {"statisticInfo", std::move(page.statistic)}};
}

// Appends `key` = rate × the book's total ÷ 100 for each rate, on a first
// page whose total is not negative.
void add_tax_amounts(Json& statistic, std::initializer_list<std::pair<const char*, double>> rates) {
  // Pages after the first carry a null statistic, which stops here and stays null.
  if (!statistic.is_object()) return;
  const double net = book_total(statistic);
  if (std::isnan(net) || net < 0) return;
  // A rate is a percentage: 5 on a total of 2000000 gives 5 × 2000000 ÷ 100 = 100000. A book
  // without lines has a null total, which counts as 0.
  for (const auto& [key, rate] : rates) statistic[key] = make_json_number(rate * net / 100);
}

// The quarter's rate pairs without a -1 rate, each {vatRate, tncnRate,
// totalNetAmount, totalVAT, totalTNCN, totalTax} as the grouped statement
// gives them.
Result<std::vector<Json>> rate_pair_tax_rows(DbConn& conn, const Session& session, const TaxPeriod& period,
                                             RevenueRead how) {
  const RevenueLinesQuery lines{std::string(kRevenueLinesFrom) + std::string(kRatedCondition),
                                make_tax_book_params(session, period.start, period.end)};
  const std::initializer_list<RevenueCell> cells = {RevenueCell::VatRate, RevenueCell::TncnRate, RevenueCell::Net,
                                                    RevenueCell::Vat,     RevenueCell::Tncn,     RevenueCell::Tax};
  if (how == RevenueRead::Kept) {
    // The nullopt asks for no order counts, since none of the cells above shows one.
    auto kept = read_kept_revenue(conn, session.shopId, period.start, period.end,
                                  {kRatedCondition, {}, RevenueGrouping::ByPair, std::nullopt, {}});
    if (!kept) return std::unexpected(kept.error());
    if (*kept) return revenue_group_rows(**kept, cells);
  }
  // Reached by Folded, and also by Kept when the kept sums gave no answer. Only Grouped skips it.
  if (how != RevenueRead::Grouped) {
    auto folded = fold_rate_groups(conn, lines, RevenueGrouping::ByPair, RateSums::NetAndTaxes);
    if (!folded) return std::unexpected(folded.error());
    if (*folded) return revenue_group_rows(**folded, cells);
  }
  // GROUP BY follows lines.from without a space of its own, so it relies on kRatedCondition ending
  // in one.
  return query_json_rows(conn,
                         R"(SELECT tl."vatRate" AS "vatRate", tl."tncnRate" AS "tncnRate", )" +
                             revenue_totals_sql({kNetSum, kVatSum, kTncnSum, kTaxSum}) + lines.from +
                             R"(GROUP BY tl."vatRate", tl."tncnRate" ORDER BY tl."vatRate", tl."tncnRate")",
                         lines.params);
}

// The page and (on page 0) the statistic of query_revenue_orders by the
// grouped statements.
Result<FoldedOrders> grouped_revenue_orders(DbConn& conn, const RevenueLinesQuery& lines, std::int64_t page) {
  FoldedOrders result;
  // The order id breaks ties between equal times, so that successive pages neither repeat nor skip
  // a row, and NULLS LAST puts a time's null group where the fold puts it. The space before GROUP
  // BY is needed because a book's condition may end right at its last placeholder.
  auto rows = query_json_rows(
      conn,
      R"(SELECT tl."referFromId" AS "orderId", tl."time" AS "time", )" + revenue_totals_sql({kNetSum}) + lines.from +
          R"( GROUP BY tl."referFromId", tl."time" ORDER BY tl."time" ASC, tl."referFromId" ASC NULLS LAST LIMIT 20 OFFSET )" +
          std::to_string(saturating_page_offset(page, kBookPageSize)),
      lines.params);
  if (!rows) return std::unexpected(rows.error());
  result.orders = std::move(*rows);
  if (page == 0) {
    // Without a GROUP BY the aggregate returns one row even when no line matches: a count of 0 and
    // a null total.
    auto statistic = query_json_first_row(
        conn,
        R"(SELECT COUNT(DISTINCT tl."referFromId") AS "totalOrder", )" + revenue_totals_sql({kNetSum}) + lines.from,
        lines.params);
    if (!statistic) return std::unexpected(statistic.error());
    result.statistic = std::move(*statistic);
  }
  return result;
}

}  // namespace

std::vector<SqlValue> make_tax_book_params(const Session& session, const std::string& start, const std::string& end,
                                           const std::vector<SqlValue>& extra) {
  // Placeholders are matched by position, so this order must follow kRevenueLinesFrom: one shop,
  // four kinds, start and end make seven values, and a book's own values begin at the eighth. The
  // IN list has four places, so a change in the number of kinds needs a change there too.
  std::vector<SqlValue> params{session.shopId};
  for (SqlValue& kind : revenue_order_kinds()) params.push_back(std::move(kind));
  params.emplace_back(start);
  params.emplace_back(end);
  params.insert(params.end(), extra.begin(), extra.end());
  return params;
}

// Because NaN later binds as null, a request with a missing or unreadable rate gets an empty book
// instead of an error.
double read_rate_param(const QueryParams& query, const std::string& name) {
  const std::string* text = query.get(name);
  if (!text) return std::nan("");
  return parse_decimal_number(trim_unicode_whitespace(*text)).value_or(std::nan(""));
}

Result<RevenueOrdersPage> query_revenue_orders(DbConn& conn, const Session& session, const QueryParams& query,
                                               const RevenueBook& book, RevenueRead how) {
  auto period = resolve_tax_period(read_tax_time_key(query));
  if (!period) return std::unexpected(period.error());
  // Changes start and end in place, so it has to run before they are copied into the statement's
  // values and passed to the kept sums. Otherwise the page and its statistic could cover different
  // times.
  narrow_period_by_time_filter(query, period->start, period->end);
  const std::int64_t page = read_tax_page_index(query);
  const RevenueLinesQuery lines{std::string(kRevenueLinesFrom) + std::string(book.condition),
                                make_tax_book_params(session, period->start, period->end, book.params)};

  // Empty means not answered yet: each step below runs only while the ones before it have left no
  // result.
  std::optional<FoldedOrders> folded;
  if (how == RevenueRead::Kept) {
    // The first page's statistic from the kept sums; the page from the first
    // lines alone, or none when the kept sums hold no line of the book (the
    // walk would read the whole quarter to find nothing: a rate the request
    // leaves out binds as null, which no line equals).
    std::optional<std::vector<RevenueGroup>> kept;
    if (page == 0) {
      auto read = read_kept_revenue(conn, session.shopId, period->start, period->end,
                                    {.condition = book.condition,
                                     .params = book.params,
                                     .grouping = RevenueGrouping::Whole,
                                     .orders = book.orders,
                                     .orders_condition = book.orders_condition});
      if (!read) return std::unexpected(read.error());
      kept = std::move(*read);
    }
    // Grouping by Whole puts the entire book in one group, so front() is the book's total. It
    // relies on that group being present even when no line matches.
    if (kept && kept->front().lines == 0) {
      folded = FoldedOrders{{}, Json()};
    } else {
      // Passing false leaves the statistic out, which lets the walk stop as soon as the page is
      // full instead of reading to the end of the period.
      auto read = fold_revenue_orders(conn, lines, page, false);
      if (!read) return std::unexpected(read.error());
      folded = std::move(*read);
    }
    // On the first page the kept sums supply the statistic the walk left out. If they could not
    // answer, the page is dropped, and the fold below reads the lines again with the statistic
    // included.
    if (folded && page == 0) {
      if (kept)
        folded->statistic = revenue_group_rows(*kept, {RevenueCell::Orders, RevenueCell::Net})[0];
      else
        folded.reset();
    }
  }
  // Serves Folded directly, and Kept when the step above left nothing. The statistic is asked for
  // on page 0 only, so later pages can still stop early.
  if (how != RevenueRead::Grouped && !folded) {
    auto read = fold_revenue_orders(conn, lines, page, page == 0);
    if (!read) return std::unexpected(read.error());
    folded = std::move(*read);
  }
  // Reached by Grouped, or when the fold met a line it does not take.
  if (!folded) {
    auto grouped = grouped_revenue_orders(conn, lines, page);
    if (!grouped) return std::unexpected(grouped.error());
    folded = std::move(*grouped);
  }
  RevenueOrdersPage result{std::move(folded->orders), std::move(folded->statistic)};
  auto orders = load_book_orders(conn, session, result.orders);
  if (!orders) return std::unexpected(orders.error());
  // The order is copied, not moved, because two rows of one page can belong to the same order at
  // different times. A row whose order is not found keeps its totals and gets no "Order" field.
  for (Json& row : result.orders)
    if (auto it = orders->find(read_string_field(row, "orderId")); it != orders->end()) row["Order"] = it->second;
  return result;
}

// Works on the full period of the key: no time filter is applied here, unlike in
// query_revenue_orders.
Result<std::vector<Json>> query_revenue_groups(DbConn& conn, const Session& session, std::string_view key,
                                               RevenueRead how, bool count_orders) {
  auto period = resolve_tax_period(key);
  if (!period) return std::unexpected(period.error());
  const RevenueLinesQuery lines{std::string(kRevenueLinesFrom),
                                make_tax_book_params(session, period->start, period->end)};
  const std::initializer_list<RevenueCell> cells = {RevenueCell::VatRate, RevenueCell::TncnRate, RevenueCell::Orders,
                                                    RevenueCell::Net};
  if (how == RevenueRead::Kept) {
    KeptRevenueAsk ask{{}, {}, RevenueGrouping::ByPair, std::nullopt, {}};
    // Orders are counted per rate pair to match the grouping, so an order with lines at two pairs
    // counts once in each, and adding up the groups' totalOrder can exceed the number of orders.
    if (count_orders) ask.orders = KeptRevenueCells::kPairCells;
    auto kept = read_kept_revenue(conn, session.shopId, period->start, period->end, ask);
    if (!kept) return std::unexpected(kept.error());
    if (*kept) return revenue_group_rows(**kept, cells);
  }
  if (how != RevenueRead::Grouped) {
    auto folded =
        fold_rate_groups(conn, lines, RevenueGrouping::ByPair, count_orders ? RateSums::NetAndOrders : RateSums::Net);
    if (!folded) return std::unexpected(folded.error());
    if (*folded) return revenue_group_rows(**folded, cells);
  }
  // This statement counts the orders even when count_orders is false, so a caller that passes
  // false must not rely on totalOrder being 0.
  return query_json_rows(conn,
                         R"(SELECT tl."vatRate" AS "vatRate", tl."tncnRate" AS "tncnRate",)"
                         R"( COUNT(DISTINCT tl."referFromId") AS "totalOrder", )" +
                             revenue_totals_sql({kNetSum}) + lines.from +
                             R"(GROUP BY tl."vatRate", tl."tncnRate" ORDER BY tl."vatRate", tl."tncnRate")",
                         lines.params);
}

template <RevenueRead how>
Result<Json> serve_s2b_tax_amount(DbConn& conn, const Session& session, const QueryParams& query) {
  auto groups = query_vat_revenue_groups(conn, session.shopId, read_tax_time_key(query), how);
  if (!groups) return std::unexpected(groups.error());
  return Json{{"taxAmount", Json(std::move(*groups))}};
}

// The book is chosen by VAT rate alone, so its orders are counted from cells kept by that rate.
// Adding up counts per rate pair would count an order twice if it had lines at one VAT rate and
// two income-tax rates.
template <RevenueRead how>
Result<Json> serve_s2b_book(DbConn& conn, const Session& session, const QueryParams& query) {
  const double vat = read_rate_param(query, "vatRate");
  constexpr std::string_view condition = R"(AND tl."vatRate" = ?)";
  auto page = query_revenue_orders(conn, session, query,
                                   {condition, {rate_value(vat)}, KeptRevenueCells::kVatCells, condition}, how);
  if (!page) return std::unexpected(page.error());
  add_tax_amounts(page->statistic, {{"vatAmount", vat}});
  return book_answer(std::move(*page));
}

// This book spans several rates, so no single rate could be applied to its total and the statistic
// gets no tax amounts.
template <RevenueRead how>
Result<Json> serve_s1a_book(DbConn& conn, const Session& session, const QueryParams& query) {
  auto page = query_revenue_orders(conn, session, query, {kRatedCondition, {}, KeptRevenueCells::kRatedCells, ""}, how);
  if (!page) return std::unexpected(page.error());
  return book_answer(std::move(*page));
}

template <RevenueRead how>
Result<Json> serve_s2a_book(DbConn& conn, const Session& session, const QueryParams& query) {
  const double vat = read_rate_param(query, "vatRate");
  const double tncn = read_rate_param(query, "tncnRate");
  constexpr std::string_view condition = R"(AND tl."vatRate" = ? AND tl."tncnRate" = ?)";
  // The values follow the placeholders: VAT rate first, then tncnRate. With rates 5 and 2 and a
  // total of 1000000, the first page shows vatAmount 50000 and tncnAmount 20000.
  auto page = query_revenue_orders(
      conn, session, query, {condition, {rate_value(vat), rate_value(tncn)}, KeptRevenueCells::kPairCells, condition},
      how);
  if (!page) return std::unexpected(page.error());
  add_tax_amounts(page->statistic, {{"vatAmount", vat}, {"tncnAmount", tncn}});
  return book_answer(std::move(*page));
}

// Resolves the period itself and applies no time filter, so the table covers the whole quarter
// even if the request carries one.
template <RevenueRead how>
Result<Json> serve_s2a_tax_amount(DbConn& conn, const Session& session, const QueryParams& query) {
  auto period = resolve_tax_period(read_tax_time_key(query));
  if (!period) return std::unexpected(period.error());
  auto rows = rate_pair_tax_rows(conn, session, *period, how);
  if (!rows) return std::unexpected(rows.error());
  // The totals pass through one number conversion whichever source gave the rows, so the answer's
  // form does not depend on `how`. The two rates stay as read.
  for (Json& row : *rows)
    for (const char* key : {"totalNetAmount", "totalVAT", "totalTNCN", "totalTax"})
      row[key] = make_json_number(number_field(row, key));
  return Json{{"taxAmount", Json(std::move(*rows))}};
}

// The route templates are defined in this source file, so other files can link only to the
// instantiations made here. A new route needs its own line below, and a new RevenueRead value
// needs one more line in the macro.
#define MIREL_REVENUE_ROUTE(name)                                                              \
  template Result<Json> name<RevenueRead::Kept>(DbConn&, const Session&, const QueryParams&);   \
  template Result<Json> name<RevenueRead::Folded>(DbConn&, const Session&, const QueryParams&); \
  template Result<Json> name<RevenueRead::Grouped>(DbConn&, const Session&, const QueryParams&);
MIREL_REVENUE_ROUTE(serve_s2b_tax_amount)
MIREL_REVENUE_ROUTE(serve_s2b_book)
MIREL_REVENUE_ROUTE(serve_s1a_book)
MIREL_REVENUE_ROUTE(serve_s2a_book)
MIREL_REVENUE_ROUTE(serve_s2a_tax_amount)
#undef MIREL_REVENUE_ROUTE

}  // namespace mirel

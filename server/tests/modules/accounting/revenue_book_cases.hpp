#pragma once
// The revenue books' routes beside the grouped statements they must answer
// like, the TaxLines rows the tests store, and the comparison of each
// request through HTTP with the grouped statements' answer, for the tests of
// the books' faster reads (the kept sums, the fold).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "modules/accounting/revenue_books.hpp"
#include "modules/accounting/tax_overview.hpp"
#include "query_plan.hpp"
#include "query_text.hpp"
#include "shop_fixture.hpp"

namespace mirel::test {

using RevenueServe = Result<Json> (*)(DbConn&, const Session&, const QueryParams&);

// A revenue route: the read it serves by default (the kept sums), the fold
// of the lines alone, the grouped statements alone, and whether it reads its
// page from the lines besides its sums.
struct RevenueRoute {
  RevenueServe served, folded, grouped;
  bool lists_orders;
};
inline const std::map<std::string, RevenueRoute> kRevenueRoutes = {
    {"s1a", {serve_s1a_book<>, serve_s1a_book<RevenueRead::Folded>, serve_s1a_book<RevenueRead::Grouped>, true}},
    {"s2a", {serve_s2a_book<>, serve_s2a_book<RevenueRead::Folded>, serve_s2a_book<RevenueRead::Grouped>, true}},
    {"s2b", {serve_s2b_book<>, serve_s2b_book<RevenueRead::Folded>, serve_s2b_book<RevenueRead::Grouped>, true}},
    {"s2aTaxAmount", {serve_s2a_tax_amount<>, serve_s2a_tax_amount<RevenueRead::Folded>, serve_s2a_tax_amount<RevenueRead::Grouped>, false}},
    {"s2bTaxAmount", {serve_s2b_tax_amount<>, serve_s2b_tax_amount<RevenueRead::Folded>, serve_s2b_tax_amount<RevenueRead::Grouped>, false}},
    {"overviewTax", {serve_overview_tax<>, serve_overview_tax<RevenueRead::Folded>, serve_overview_tax<RevenueRead::Grouped>, false}},
    {"statisticConfigRevenue",
     {serve_statistic_config_revenue<>, serve_statistic_config_revenue<RevenueRead::Folded>, serve_statistic_config_revenue<RevenueRead::Grouped>, false}}};

// A request of a book: its route (a key of kRevenueRoutes) and its query
// besides taxTimeKey.
struct RevenueAsk {
  std::string route;
  std::map<std::string, std::string> query;
};

// A revenue line: its order id (null when none), time, netAmount, rates,
// kind and taxMoney, each stored as given.
struct RevenueLine {
  SqlValue order;
  std::string time;
  SqlValue net, vat = 8.0, tncn = 1.5;
  const char* kind = "Sell_Order";
  int tax_money = 1;
};

// Inserts the lines as the shop's TaxLines rows in one transaction, their
// ids "line-<n>" counting on from `n`. The transaction takes the write lock
// at once: the connection may be open beside a running server.
inline void store_revenue_lines(DbConn& conn, const std::string& shop_id, const std::vector<RevenueLine>& lines,
                                int& n) {
  ASSERT_TRUE(conn.exec("BEGIN IMMEDIATE"));
  for (const RevenueLine& line : lines) {
    auto st = conn.prepare_uncached(
        R"(INSERT INTO "TaxLines" ("lineId", "shopId", "productId", "referFromId", "referFromName", "time",)"
        R"( "netAmount", "vatRate", "tncnRate", "taxMoney", "taxStock") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1))");
    ASSERT_TRUE(st);
    const std::string id = "line-" + std::to_string(++n);
    st->bind_all({id, shop_id, id, line.order, std::string(line.kind), line.time, line.net, line.vat, line.tncn,
                  std::int64_t{line.tax_money}});
    ASSERT_TRUE(st->run());
  }
  ASSERT_TRUE(conn.exec("COMMIT"));
}

// Each request of 2024-Q2 through HTTP against the grouped statements'
// answer on the server's database, byte for byte; then the route's `read`
// (its default, or the fold alone) runs there again, gives that answer too,
// and `marks(statements, route, ask)` looks at the statements it ran.
// Gives the paths of the requests it marked.
template <class Marks>
std::vector<std::string> compare_revenue_asks(ShopFixture& fixture, const std::vector<RevenueAsk>& asks,
                                              Marks&& marks, RevenueRead read = RevenueRead::Kept) {
  DbConn conn = open_server_db(*fixture.server);
  const Session shop{fixture.session.shopId, fixture.session.ownerId};
  std::vector<std::string> marked;
  for (const RevenueAsk& ask : asks) {
    QueryParams query{ask.query, {}};
    query.first["taxTimeKey"] = "2024-Q2";
    std::string path = "/accounting/" + ask.route + "?taxTimeKey=2024-Q2";
    for (const auto& [name, value] : ask.query) path += "&" + name + "=" + url_encode(value);
    const RevenueRoute& route = kRevenueRoutes.at(ask.route);
    auto grouped = route.grouped(conn, shop, query);
    EXPECT_TRUE(grouped) << path;
    if (!grouped) continue;
    TJson expected = TJson{{"error", nullptr}};
    expected.update(TJson::parse(grouped->dump()));
    EXPECT_EQ(fixture.get(path).dump(), expected.dump()) << path;
    const RevenueServe serve = read == RevenueRead::Folded ? route.folded : route.served;
    Result<Json> answer = Json();
    const std::vector<std::string> statements = traced_statements(conn, [&] { answer = serve(conn, shop, query); });
    EXPECT_TRUE(answer) << path;
    if (answer) {
      EXPECT_EQ(answer->dump(), grouped->dump()) << path;
    }
    if (marks(statements, route, ask)) marked.push_back(path);
  }
  return marked;
}

// The totalNetAmount of the quarter's statisticConfigRevenue group of the
// rate pair, as JSON text ("" when no group has the pair).
inline std::string pair_net_amount(ShopFixture& fixture, int vat_rate, int tncn_rate) {
  const TJson answer = fixture.get("/accounting/statisticConfigRevenue?taxTimeKey=2024-Q2");
  for (const TJson& group : answer["results"])
    if (group["vatRate"] == vat_rate && group["tncnRate"] == tncn_rate) return group["totalNetAmount"].dump();
  return "";
}

// Sets the quarter's tax setting to the overview's profit path, which reads
// the revenue groups by VAT rate; gives the answer's error (null when set).
inline TJson take_profit_path(ShopFixture& fixture) {
  return fixture.put("/accounting/taxSetting?taxTimeKey=2024-Q2",
                     {{"groupRevenue", 3}, {"taxByRevenue", false}})["error"];
}

}  // namespace mirel::test

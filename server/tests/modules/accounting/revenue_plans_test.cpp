// The revenue books, their tax tables and the overview read the quarter's
// revenue lines from the covering index of TaxLines alone, in the index's
// own order: no statement scans the table, fetches its rows or sorts them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/accounting/revenue_books.hpp"
#include "modules/accounting/tax_overview.hpp"
#include "query_plan.hpp"

using namespace mirel;
using namespace mirel::test;

namespace revenue_plans_test {

// Calls each book's serve function directly, without HTTP, collects the SQL it runs and judges
// SQLite's plan text for it, so the test stores no revenue lines first.
TEST(RevenuePlans, EveryRevenueStatementReadsTheCoveringIndex) {
  SyncedDb db(Json{{"shopId", "s"}, {"shopName", "S"}});
  const Session session{"s", "o"};
  QueryParams query;
  for (const auto& [k, v] :
       {std::pair<std::string, std::string>{"taxTimeKey", "2024-Q2"}, {"vatRate", "8"}, {"tncnRate", "1.5"}}) {
    // Each parameter goes into both containers of QueryParams, so a lookup by name and a walk over
    // the list find the same values.
    query.first.emplace(k, v);
    query.all.emplace_back(k, v);
  }
  using Serve = Result<Json> (*)(DbConn&, const Session&, const QueryParams&);
  // Converting to the one pointer type Serve picks each template's default arguments and lets all
  // the books share a loop.
  const std::pair<const char*, Serve> books[] = {{"s1a", serve_s1a_book<>},
                                                 {"s2a", serve_s2a_book<>},
                                                 {"s2b", serve_s2b_book<>},
                                                 {"s2aTaxAmount", serve_s2a_tax_amount<>},
                                                 {"s2bTaxAmount", serve_s2b_tax_amount<>},
                                                 {"overviewTax", serve_overview_tax<>},
                                                 {"statisticConfigRevenue", serve_statistic_config_revenue<>}};
  for (const auto& [name, serve] : books) {
    int read = 0;
    for (const std::string& sql :
         traced_statements(db.conn, [&] { EXPECT_TRUE(serve(db.conn, session, query)) << name; })) {
      if (sql.find("FROM \"TaxLines\"") == std::string::npos) continue;
      ++read;
      const std::string plan = query_plan(db.conn, sql);
      // Equality on shopId and taxMoney, then a range on time, bounds the search; the later
      // columns cannot narrow it further, but spare the table lookup. The two literals join into
      // one string.
      EXPECT_NE(plan.find("USING COVERING INDEX TaxLines_shopId_taxMoney_time_referFromId_referFromName_vatRate_"
                          "tncnRate_netAmount (shopId=? AND taxMoney=? AND time>? AND time<?)"),
                std::string::npos)
          << name << "\n"
          << sql << "\n"
          << plan;
      // SQLite reports a temporary B-tree when ORDER BY, GROUP BY or DISTINCT cannot rely on index
      // order.
      EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << name << "\n" << sql << "\n" << plan;
    }
    // Without this count, a book with no matching statement would pass unchecked.
    EXPECT_GT(read, 0) << name;
  }
}

}  // namespace revenue_plans_test

// The sales per customer group are summed per customer and folded through
// the contact book as it is when read: every page and its totals must be the
// former joined statements', before and after customers move to another
// group, with groups of text, integer and null, customers without a contact
// row or of another shop's row, fractions of mixed magnitudes and ties; a
// value the exact sums do not take leaves the page to the statements.
#include <gtest/gtest.h>

#include <algorithm>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/report/customer_group_pages.hpp"
#include "completed_orders_query.hpp"
#include "modules/report/sale_statements.hpp"
#include "query_plan.hpp"
#include "store/json_rows.hpp"

using namespace mirel;
using namespace mirel::test;

// Named: the folder's tests build as one unity file.
namespace customer_group_pages_test {

// 40 contacts of S1 in groups g0..g3, 7 and none; c40..c43 have no row, c44
// is a contact of shop S2. 260 orders of S1 by c0..c44 and by none; `net`
// is the netAmount as SQL over i.
void seed(DbConn& conn, const std::string& net) {
  ASSERT_TRUE(conn.exec(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39) )"
      R"(INSERT INTO "Contacts" ("contactId", "shopId", "groupId") SELECT 'c' || i, 'S1', )"
      R"(CASE i % 6 WHEN 0 THEN NULL WHEN 5 THEN 7 ELSE 'g' || (i % 4) END FROM n)"));
  ASSERT_TRUE(conn.exec(R"(INSERT INTO "Contacts" ("contactId", "shopId", "groupId") VALUES ('c44', 'S2', 'other'))"));
  ASSERT_TRUE(conn.exec(fmt::format(
      R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 259) )"
      R"(INSERT INTO "SellOrders" ("orderId", "shopId", "contactId", "statusOfOrder", "kindOfOrder", "noQuantity", )"
      R"("netAmount", "moneyPay", "moneyProfit", "time", "changeStatusTime") )"
      R"(SELECT 'o' || i, 'S1', CASE WHEN i % 29 = 0 THEN NULL ELSE 'c' || (i % 45) END, )"
      R"(CASE WHEN i % 5 = 0 THEN 7 ELSE 5 END, CASE WHEN i % 7 = 0 THEN -1 WHEN i % 11 = 0 THEN NULL ELSE 1 END, )"
      R"(1.0 + i % 2, {0}, ({0}) / 4, CASE WHEN i % 13 = 0 THEN NULL ELSE ({0}) / 3 END, )"
      R"(strftime('%Y-%m-%dT%H:00:00.000Z', '2024-06-01', '+' || (i * 3) || ' hours'), )"
      R"(strftime('%Y-%m-%dT%H:00:00.000Z', '2024-06-02', '+' || (i * 3) || ' hours') FROM n)",
      net)));
}

SaleQuery query(std::string_view column, std::string order, std::int64_t page) {
  return completed_orders_query(column, std::move(order), page, "2024-06-03T10:00:00.000Z", "2024-07-20");
}


// Compares every page and term with the former statements; gives how many
// were answered in memory.
int compare_every_page(DbConn& conn, const std::string& label) {
  int in_memory = 0;
  for (const char* column : {"time", "changeStatusTime"})
    for (const char* term : {"totalCustomer", "totalOrder", "totalQuantity", "totalNetAmount", "totalMoneyRemain",
                             "totalMoneyProfit"})
      for (const char* direction : {"ASC", "DESC"})
        for (std::int64_t page : {0, 1})
          for (const bool count_groups : {false, true}) {
            const SaleQuery q = query(column, quoted_order_term(term, direction), page);
            const std::string what =
                fmt::format("{} {} {} {} page {} count {}", label, column, term, direction, page, count_groups);
            Result<ReportPage> got = ReportPage{};
            const auto sql = traced_statements(conn, [&] { got = query_group_contact_rows(conn, q, count_groups); });
            EXPECT_TRUE(got) << what;
            if (!got) continue;
            const ReportPage want = query_group_contact_statements(conn, q, count_groups).value();
            EXPECT_EQ(Json(got->rows).dump(), Json(want.rows).dump()) << what;
            EXPECT_EQ(got->total.value_or(Json()).dump(), want.total.value_or(Json()).dump()) << what;
            in_memory += std::ranges::none_of(sql, [](const std::string& s) { return s.find("JOIN") != s.npos; });
          }
  return in_memory;
}

TEST(CustomerGroupPages, AnswerWhatTheJoinedStatementsAnswer) {
  for (const char* net : {"1000.0 * (i % 3)", "CASE i % 4 WHEN 0 THEN 0.1 * i WHEN 1 THEN 1234567.891 + i "
                                              "WHEN 2 THEN 0.003 ELSE 98765432.1 / (i + 1) END"}) {
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    seed(db.conn, net);
    EXPECT_EQ(compare_every_page(db.conn, net), 96) << net;
    // Customers moved to another group, or out of every group, carry their
    // past orders with them.
    ASSERT_TRUE(db.conn.exec(R"(UPDATE "Contacts" SET "groupId" = 'g1' WHERE "contactId" IN ('c1', 'c6', 'c11'))"));
    ASSERT_TRUE(db.conn.exec(R"(UPDATE "Contacts" SET "groupId" = NULL WHERE "contactId" = 'c2')"));
    EXPECT_EQ(compare_every_page(db.conn, std::string(net) + ", moved"), 96) << net;
  }
}

TEST(CustomerGroupPages, ValuesTheExactSumsDoNotTakeGoToTheStatements) {
  const char* odd[] = {
      R"(UPDATE "SellOrders" SET "netAmount" = 'text' WHERE "orderId" = 'o30')",
      R"(UPDATE "SellOrders" SET "moneyProfit" = 1e300 WHERE "orderId" = 'o31')",
      R"(UPDATE "SellOrders" SET "kindOfOrder" = 'x' WHERE "orderId" = 'o32')",
      R"(UPDATE "Contacts" SET "groupId" = 1.5 WHERE "contactId" = 'c3')",
      R"(UPDATE "SellOrders" SET "contactId" = X'6335' WHERE "orderId" = 'o33')",
  };
  for (const char* write : odd) {
    SyncedDb db(Json{{"shopId", "S1"}, {"shopName", "Shop"}});
    seed(db.conn, "1000.0 * (i % 3) + 0.5");
    ASSERT_TRUE(db.conn.exec(write)) << write;
    const SaleQuery q = query("time", R"("totalMoneyProfit" DESC NULLS FIRST)", 0);
    auto in_memory = group_contact_page_in_memory(db.conn, q, true);
    ASSERT_TRUE(in_memory) << write;
    EXPECT_FALSE(in_memory->has_value()) << write;
    EXPECT_EQ(compare_every_page(db.conn, write), 0) << write;
  }
}

}  // namespace customer_group_pages_test

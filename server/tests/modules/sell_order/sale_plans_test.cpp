// The query plans of a counter sale with every listener: each statement
// finds its rows through an index that narrows them to the sale's own
// (the product rows by their key, never a walk over the shop's catalogue or
// history), with or without the planner's statistics.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "db_fixture.hpp"
#include "lock/setup.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/sell_order/sell_create.hpp"
#include "query_plan.hpp"
#include "text/json_fields.hpp"

namespace mirel::test {
namespace {

// A statement FTS5 itself runs on the order search index's own tables.
bool of_the_search_index(const std::string& sql) { return sql.find("'LocalOrderSearch_") != std::string::npos; }

struct SalePlans : ::testing::Test {
  SyncedDb db;
  Session session;
  std::string cash;

  void SetUp() override {
    auto made = create_local_shop(db.conn, SetupInput{.shopName = "Plans", .pin = "", .businessTypeIds = {}});
    ASSERT_TRUE(made) << made.error().text();
    session = Session{made->shopId, made->ownerId};
    auto shop = select_row_by_pk(db.conn, "Shops", session.shopId);
    ASSERT_TRUE(shop && *shop);
    cash = text_member((**shop)["typesOfMoney"][0], "id");
    auto tx = Transaction::begin(db.conn);
    ASSERT_TRUE(tx);
    // A catalogue whose products all share shop and active flag: the
    // (shopId, active, ...) indexes narrow nothing here.
    for (int i = 0; i < 40; ++i) {
      Json row = {{"productId", "p" + std::to_string(i)},
                  {"shopId", session.shopId},
                  {"productName", "P" + std::to_string(i)},
                  {"classifyId", "c" + std::to_string(i)},
                  {"unitId", 0},
                  {"active", true},
                  {"enableInventory", true},
                  {"noInventory", 100},
                  {"priceCost", 1000},
                  {"type", 1},
                  {"skuCode", "SKU" + std::to_string(i)},
                  {"units", {{{"id", 0}, {"label", "Cái"}, {"ratio", 1}}}}};
      if (i % 5 == 0) {
        row["type"] = 2;
        row["ingredientIds"] = {"p" + std::to_string(i + 1)};
        row["ingredientQuantities"] = {{"p" + std::to_string(i + 1), 2}};
      }
      ASSERT_TRUE(insert_row(db.conn, "Products", row));
    }
    ASSERT_TRUE(insert_row(db.conn, "Contacts",
                           {{"contactId", "k1"}, {"shopId", session.shopId}, {"fullName", "Khách"}, {"active", true}}));
    ASSERT_TRUE(tx->commit());
  }

  Json sale_body(bool on_credit) {
    Json lines = Json::array();
    double total = 0;
    for (int i : {0, 3, 7}) {
      lines.push_back({{"productId", "p" + std::to_string(i)},
                       {"quantity", 2},
                       {"price", 5000},
                       {"priceReal", 5000},
                       {"productAmount", 10000}});
      total += 10000;
    }
    return {{"enableWholeSalePrice", false},
            {"enableDelivery", false},
            {"contactId", "k1"},
            {"discountType", "$"},
            {"discountValue", 0},
            {"moneyDiscount", 0},
            {"moneyPromotion", 0},
            {"productAmount", total},
            {"netAmount", total},
            {"time", "2024-05-07T02:00:00.000Z"},
            {"transportFee", 0},
            {"moneyPay", on_credit ? 0.0 : total},
            {"moneyFromCustomer", on_credit ? 0.0 : total},
            {"typeOfMoneyId", cash},
            {"SellLines", lines}};
  }

  // One sale with every listener, committed; `around` runs the create.
  template <typename Around>
  void sell(bool on_credit, Around&& around) {
    Json raw = sale_body(on_credit);
    auto request = read_create_sell_order_request(raw);
    ASSERT_TRUE(request) << request.error().text();
    auto tx = Transaction::begin(db.conn);
    ASSERT_TRUE(tx);
    around([&] {
      auto made = create_sell_order(db.conn, session, *request, LISTENERS);
      EXPECT_TRUE(made && std::holds_alternative<Json>(*made)) << (made ? "out of stock" : made.error().text());
    });
    EXPECT_TRUE(tx->commit());
  }

  std::vector<std::string> sale_statements(bool on_credit) {
    std::vector<std::string> statements;
    sell(on_credit, [&](auto&& create) { statements = traced_statements(db.conn, create); });
    return statements;
  }
};

// Without planner statistics (a new shop, before their first refresh) and
// with them.
TEST_F(SalePlans, EveryStatementOfASaleUsesAnIndexOfItsOwnRows) {
  for (bool analysed : {false, true}) {
    if (analysed) { ASSERT_TRUE(db.conn.exec("ANALYZE")); }
    for (bool on_credit : {false, true}) {
      std::set<std::string> seen;
      int product_reads = 0;
      for (const std::string& sql : sale_statements(on_credit)) {
        if (!seen.insert(sql).second) continue;
        if (sql.rfind("SELECT", 0) != 0 && sql.rfind("UPDATE", 0) != 0 && sql.rfind("DELETE", 0) != 0) continue;
        // FTS5's own reads of the search index's tables (its few-row config
        // table is read whole once per connection).
        if (of_the_search_index(sql)) continue;
        const std::string plan = query_plan(db.conn, sql);
        // No statement walks a whole table.
        std::string rest = plan;
        for (std::size_t at; (at = rest.find("SCAN CONSTANT ROW")) != std::string::npos;) rest.erase(at, 17);
        EXPECT_EQ(rest.find("SCAN "), std::string::npos) << sql << "\n" << plan;
        // The product rows of the lines are found by their key, never through
        // a (shopId, active, ...) index over the whole catalogue.
        if (sql.find("FROM \"Products\" WHERE") != std::string::npos &&
            sql.find("\"productId\" IN") != std::string::npos) {
          ++product_reads;
          EXPECT_NE(plan.find("(productId=?)"), std::string::npos) << sql << "\n" << plan;
        }
      }
      EXPECT_GT(product_reads, 0);
    }
  }
}

// A statement prepared anew at every sale costs a parse and a plan each
// time: one that fell out of the connection's statement cache, or one that
// SQLite prepares again at every new binding (a partial index's condition
// comparing a column with a constant, `"kindOfOrder" = 3` or a leaf index's
// table and field, makes it so for any statement binding that column).
// Once a cash sale and a credit sale have run, later sales prepare nothing
// but their transaction's and savepoints' own statements.
TEST_F(SalePlans, LaterSalesPrepareNoStatementAgain) {
  // The authorizer is asked only while a statement is prepared; the next
  // statement traced is the one just prepared. Set first: setting it
  // expires every statement prepared before.
  struct Seen {
    bool preparing = false;
    std::set<std::string> prepared;
  } seen;
  sqlite3_set_authorizer(
      db.conn.raw(),
      [](void* into, int, const char*, const char*, const char*, const char*) {
        static_cast<Seen*>(into)->preparing = true;
        return SQLITE_OK;
      },
      &seen);
  auto note = [](unsigned, void* into, void* stmt, void*) -> int {
    auto& s = *static_cast<Seen*>(into);
    if (s.preparing) s.prepared.insert(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
    s.preparing = false;
    return 0;
  };
  const auto sales = [&](std::initializer_list<bool> credits) {
    seen = Seen{};
    sqlite3_trace_v2(db.conn.raw(), SQLITE_TRACE_STMT, note, &seen);
    for (bool on_credit : credits) sell(on_credit, [](auto&& create) { create(); });
    sqlite3_trace_v2(db.conn.raw(), 0, nullptr, nullptr);
    std::string made;
    // FTS5 prepares its own statements of the search index's tables when it
    // first needs them (the first merge that drops a segment) and keeps them.
    for (const std::string& sql : seen.prepared)
      if (!sql.starts_with("BEGIN") && !sql.starts_with("COMMIT") && !sql.starts_with("SAVEPOINT") &&
          !sql.starts_with("RELEASE") && !of_the_search_index(sql))
        made += sql + "\n";
    return made;
  };
  EXPECT_NE(sales({false, true, true}), "");  // the first sales prepare their statements
  EXPECT_EQ(sales({false, true, false}), "");
  sqlite3_set_authorizer(db.conn.raw(), nullptr, nullptr);
}

}  // namespace
}  // namespace mirel::test

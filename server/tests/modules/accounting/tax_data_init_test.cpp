// The one-time tax-data build of a shop: which documents it books, what it
// corrects, when it does nothing, and that a failed build leaves nothing so
// that it can run again.
#include <gtest/gtest.h>

#include "modules/accounting/listener.hpp"
#include "modules/accounting/tax_data_init.hpp"
#include "modules/events/sell_order.hpp"
#include "tax_fixture.hpp"

using namespace mirel;

namespace {

using Lines = std::vector<std::string>;

class TaxDataInit : public test::TaxDb {
 protected:
  void SetUp() override {
    TaxDb::SetUp();
    product("P");
    product("T", {{"pTaxId", "LINKED"}});
    product("HOLD", {{"containId", "P"}, {"containQuantity", 6}});
    product("EMPTY", {{"containId", ""}});
  }
  // A sale completed at the given changeStatusTime.
  void sale(const std::string& id, const char* completed, int kind = 1, int status = 5) {
    add("SellOrders", {{"orderId", id}, {"kindOfOrder", kind}, {"statusOfOrder", status},
                       {"time", "2025-06-01T00:00:00.000Z"}, {"changeStatusTime", completed}});
    add("SellLines", {{"orderLineId", id + "-L"}, {"orderId", id}, {"productId", "HOLD"}, {"quantity", 1},
                      {"netAmount", 60}, {"productType", 1}, {"kindOfOrder", kind}});
  }
  // Ends the open transaction (rolled back unless committed) and opens
  // another.
  void renew_transaction() {
    transaction.reset();
    auto tx = Transaction::begin(conn);
    ASSERT_TRUE(tx);
    transaction.emplace(std::move(*tx));
  }
  Result<Json> run() { return run_tax_data_init(conn, Session{.shopId = "S"}); }
  Json status() {
    auto value = read_setting_shop_field(conn, "S", "taxDataStatus");
    EXPECT_TRUE(value);
    return value.value_or(Json());
  }
  std::int64_t line_type(const std::string& line) {
    auto row = select_row_by_pk(conn, "SellLines", line);
    EXPECT_TRUE(row && *row);
    return (**row)["productType"].get<std::int64_t>();
  }
};

TEST_F(TaxDataInit, StoredStatusesThatStopTheBuild) {
  sale("A", "2026-01-02T00:00:00.000Z");
  for (const char* stored : {"completed", "processing"}) {
    set_gate(stored);
    auto answer = run();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (Json{{"taxDataStatus", stored}}));
    EXPECT_TRUE(tax_lines("A").empty());
    EXPECT_EQ(line_type("A-L"), 1);
  }
}

TEST_F(TaxDataInit, BuildsTheDocumentsFromTheCutOver) {
  sale("AT", "2025-12-31T17:00:00.000Z");
  sale("BEFORE", "2025-12-31T16:59:59.999Z");
  sale("OPEN", "2026-02-01T00:00:00.000Z", 1, 4);
  sale("REPAIR", "2026-02-01T00:00:00.000Z", 2);
  sale("RENT", "2026-02-01T00:00:00.000Z", 3);
  add("SellOrders", {{"orderId", "RET"}, {"kindOfOrder", -1}, {"statusOfOrder", 7}, {"time", "2026-01-10T00:00:00.000Z"},
                     {"changeStatusTime", "2025-01-01T00:00:00.000Z"}});
  add("SellLines", {{"orderLineId", "RET-L"}, {"orderId", "RET"}, {"productId", "EMPTY"}, {"quantity", 1},
                    {"netAmount", 5}, {"productType", 3}});
  add("SellOrders", {{"orderId", "RREF"}, {"kindOfOrder", -1}, {"statusOfOrder", 7}, {"time", "2026-01-10T00:00:00.000Z"},
                     {"extraInfo", {{"referId", "AT"}}}});
  add("SellLines", {{"orderLineId", "RREF-L"}, {"orderId", "RREF"}, {"productId", "P"}, {"quantity", 1}, {"netAmount", 5}});
  stock_order(true, "IM", {{"T", 2, 20, 1}});
  add("ImportOrders", {{"orderId", "IM2"}, {"kindOfOrder", 1}, {"status", 2}, {"changeStatusTime", "2026-02-01T00:00:00.000Z"}});
  add("ImportLines", {{"lineId", "IM2-L"}, {"orderId", "IM2"}, {"productId", "P"}, {"quantity", 1}, {"productType", 1}});

  auto answer = run();
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(*answer, (Json{{"taxDataStatus", "completed"}}));
  EXPECT_EQ(status(), "completed");
  EXPECT_EQ(line_type("AT-L"), 5);
  EXPECT_EQ(line_type("RET-L"), 1);
  EXPECT_EQ(tax_lines("AT"), (Lines{"Sell_Order P 6 60 1 1"}));
  EXPECT_EQ(breakdowns("AT"), 1);
  // A repair is booked as a sale; a rental's holder line stays plain, as the
  // rental stores it, and is booked as the holder itself, a service.
  EXPECT_EQ(tax_lines("REPAIR"), (Lines{"Sell_Order P 6 60 1 1"}));
  EXPECT_EQ(line_type("RENT-L"), 1);
  EXPECT_EQ(tax_lines("RENT"), (Lines{"Rent_Order HOLD 1 60 1 0"}));
  EXPECT_EQ(tax_lines("RET"), (Lines{"Return_Order EMPTY -1 -5 1 1"}));
  EXPECT_EQ(tax_lines("IM"), (Lines{"Import_Order T 2 20 0 1"}));
  for (const char* none : {"BEFORE", "OPEN", "RREF", "IM2"}) EXPECT_TRUE(tax_lines(none).empty()) << none;
  auto linked = select_row_by_pk(conn, "Products", "T");
  EXPECT_EQ((**linked)["pTaxId"], "LINKED");
  auto own = select_row_by_pk(conn, "Products", "P");
  EXPECT_EQ((**own)["pTaxId"], "P");

  // A second call changes nothing.
  ASSERT_TRUE(run());
  EXPECT_EQ(tax_lines("AT").size(), 1u);
  EXPECT_EQ(breakdowns("AT"), 1);
}

// The build reads products for many documents at once and keeps them for
// the whole run; what it books must still be what the listener books for the
// same sale: a larger unit counted in its base unit, a combo holding a
// complex product (two levels of ingredients) and a holder.
TEST_F(TaxDataInit, BooksMixedProductsAsTheListenerDoes) {
  product("UNIT", {{"classifyId", "V"}, {"unitId", 0}, {"price", 4}});
  product("CASE", {{"classifyId", "V"}, {"unitId", 1}, {"ratioToBaseUnit", 12}});
  product("CX", {{"type", 2}, {"price", 30}, {"ingredientIds", {"UNIT", "HOLD"}},
                 {"ingredientQuantities", {{"UNIT", 2}, {"HOLD", 1}}}});
  product("COMBO", {{"type", 4}, {"price", 50}, {"ingredientIds", {"CX", "P"}},
                    {"ingredientQuantities", {{"CX", 1}, {"P", 3}}}});
  const std::vector<Json> lines{{"CASE", 2, 96, 1}, {"COMBO", 1, 50, 4}, {"HOLD", 2, 120, 5}, {"P", 1, 10, 1}};
  sell_order("BUILT", 1, 5, lines);
  ASSERT_TRUE(run());

  sell_order("HEARD", 1, 5, lines);
  const Json payload{{"order", {{"orderId", "HEARD"}, {"statusOfOrder", 5}}}};
  ASSERT_TRUE(on_accounting_event(conn, Session{.shopId = "S"}, kCreateSellOrder, payload));
  EXPECT_EQ(tax_lines("BUILT"), tax_lines("HEARD"));
  EXPECT_EQ(breakdowns("BUILT"), breakdowns("HEARD"));
  EXPECT_EQ(breakdowns("BUILT"), 4);
  EXPECT_EQ(tax_lines("BUILT"), (Lines{"Sell_Order CX 1 50 1 0", "Sell_Order HOLD 1 0 0 1", "Sell_Order P 16 130 1 1",
                                       "Sell_Order UNIT 2 8 0 1", "Sell_Order UNIT 24 96 1 1"}));
}

// The listener takes a cancelled return's rows off, so the build books only
// the live ones: the sale less what stays given back.
TEST_F(TaxDataInit, BooksOnlyLiveReturns) {
  sell_order("SOLD", 1, 5, {{"P", 3, 360000, 1}});
  for (const auto& [id, status] : {std::pair{"LIVE", 7}, std::pair{"CANCELLED", 8}}) {
    sell_order(id, -1, status, {{"P", 1, 120000, 1}});
    ASSERT_TRUE(update_rows(conn, "SellOrders", Json{{"parentId", "SOLD"}}, {StoreFilter::Eq("orderId", id)}));
    ASSERT_TRUE(update_rows(conn, "SellLines", Json{{"parentLineId", "SOLD-L1"}}, {StoreFilter::Eq("orderId", id)}));
  }
  ASSERT_TRUE(run());
  EXPECT_EQ(tax_lines("SOLD"), (Lines{"Sell_Order P 3 360000 1 1"}));
  EXPECT_EQ(tax_lines("LIVE"), (Lines{"Return_Order P -1 -120000 1 1"}));
  EXPECT_TRUE(tax_lines("CANCELLED").empty());
}

// A combo sold while the tax data was off has the breakdown its sale wrote
// (the listener writes them whatever the gate); the build books that
// make-up, the components the warehouse moved, and not the recipe of the
// day it runs.
TEST_F(TaxDataInit, KeepsTheBreakdownsALineWasSoldWith) {
  product("X", {{"price", 10}});
  product("Y", {{"price", 20}});
  product("Z", {{"price", 5}});
  product("C", {{"type", 4}, {"ingredientIds", {"X", "Y"}}, {"ingredientQuantities", {{"X", 1}, {"Y", 2}}}});
  sell_order("CS", 1, 5, {{"C", 2, 100, 4}});
  ASSERT_TRUE(on_accounting_event(conn, Session{.shopId = "S"}, kCreateSellOrder,
                                  Json{{"order", {{"orderId", "CS"}, {"statusOfOrder", 5}}}}));
  ASSERT_EQ(breakdowns("CS"), 1);
  ASSERT_TRUE(tax_lines("CS").empty());
  ASSERT_TRUE(update_rows(conn, "Products", Json{{"ingredientIds", {"Z"}}, {"ingredientQuantities", {{"Z", 3}}}},
                          {StoreFilter::Eq("productId", "C")}));
  ASSERT_TRUE(run());
  EXPECT_EQ(breakdowns("CS"), 1);
  EXPECT_EQ(tax_lines("CS"), (Lines{"Sell_Order X 2 20 1 1", "Sell_Order Y 4 80 1 1"}));
}

TEST_F(TaxDataInit, AnyOtherStatusBuilds) {
  for (const char* stored : {"", "Completed"}) {
    set_gate(stored);
    auto answer = run();
    ASSERT_TRUE(answer);
    EXPECT_EQ(status(), "completed") << stored;
  }
}

TEST_F(TaxDataInit, AFailedBuildLeavesNothingAndCanRunAgain) {
  sale("A", "2026-01-02T00:00:00.000Z");
  // The shop's rows stand before the route's transaction begins.
  ASSERT_TRUE(transaction->commit());
  renew_transaction();
  ASSERT_TRUE(conn.exec("CREATE TEMP TRIGGER no_tax BEFORE INSERT ON \"TaxLines\" BEGIN SELECT RAISE(ABORT, 'no'); END"));
  auto answer = run();
  ASSERT_FALSE(answer);
  // The route rolls its whole transaction back.
  renew_transaction();
  // (the trigger, made inside the transaction, went with it)
  ASSERT_TRUE(conn.exec("DROP TRIGGER IF EXISTS temp.no_tax"));
  EXPECT_TRUE(status().is_null());
  EXPECT_TRUE(tax_lines("A").empty());
  EXPECT_EQ(breakdowns("A"), 0);
  EXPECT_EQ(line_type("A-L"), 1);
  EXPECT_TRUE((**select_row_by_pk(conn, "Products", "P"))["pTaxId"].is_null());

  ASSERT_TRUE(run());
  EXPECT_EQ(status(), "completed");
  EXPECT_EQ(tax_lines("A"), (Lines{"Sell_Order P 6 60 1 1"}));
}

}  // namespace

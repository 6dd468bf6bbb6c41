// The accounting listener's branch table on a real database: which events
// write, delete or keep an order's tax lines and breakdowns, the gate, the
// change mark, repeated deliveries and the bus's rollback.
#include <gtest/gtest.h>

#include "modules/accounting/listener.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/mod/event_bus.hpp"
#include "tax_fixture.hpp"

using namespace mirel;

namespace {

using Lines = std::vector<std::string>;

class AccountingListener : public test::TaxDb {
 protected:
  void SetUp() override {
    TaxDb::SetUp();
    product("P", {{"vatRate", 8}});
    // A holder: one box of P holds 12.
    product("BOX", {{"containId", "P"}, {"containQuantity", 12}});
    set_gate("completed");
  }
  void raise(std::string_view event, const Json& payload) {
    auto done = on_accounting_event(conn, Session{.shopId = "S"}, event, payload);
    ASSERT_TRUE(done) << event << ": " << done.error().text();
  }
  static Json order(const char* id, int status = 0) {
    Json o{{"orderId", id}};
    if (status) o["statusOfOrder"] = status;
    return Json{{"order", o}};
  }
};

TEST_F(AccountingListener, CreateSellOrderByStatus) {
  for (int status : {1, 2, 4, 5}) {
    const std::string id = "O" + std::to_string(status);
    sell_order(id, 1, status, {{"BOX", 2, 50, 5}, {"P", 1, 10, 1}});
    raise(kCreateSellOrder, order(id.c_str(), status));
  }
  EXPECT_EQ(breakdowns("O1") + breakdowns("O2"), 0);
  EXPECT_EQ(tax_lines("O1").size() + tax_lines("O2").size() + tax_lines("O4").size(), 0u);
  EXPECT_EQ(breakdowns("O4"), 1);
  EXPECT_EQ(breakdowns("O5"), 1);
  // The box's 24 units and the single unit merge into one row of P.
  EXPECT_EQ(tax_lines("O5"), (Lines{"Sell_Order P 25 60 1 1"}));
  EXPECT_TRUE(mark());
}

TEST_F(AccountingListener, StatusChangesAndCancels) {
  sell_order("A", 1, 4, {{"BOX", 1, 30, 5}});
  raise(kCreateSellOrder, order("A", 4));
  raise(kChangeStatusSellOrder, Json{{"order", {{"orderId", "A"}}}, {"newStatus", 5}, {"oldStatus", 4}});
  EXPECT_EQ(tax_lines("A"), (Lines{"Sell_Order P 12 30 1 1"}));
  EXPECT_EQ(breakdowns("A"), 1);  // the rows of status 4 stay as they were

  sell_order("J", 1, 2, {{"P", 1, 10, 1}});
  raise(kChangeStatusSellOrder, Json{{"order", {{"orderId", "J"}}}, {"newStatus", 5}, {"oldStatus", 2}});
  EXPECT_TRUE(tax_lines("J").empty());

  // Cancelling with the gate closed: only the breakdowns go, no mark.
  ASSERT_TRUE(kv_set(conn, tax_inventory_changed_key("S"), "1"));
  set_gate("");
  raise(kChangeStatusSellOrder, Json{{"order", {{"orderId", "A"}}}, {"newStatus", 6}, {"oldStatus", 5}});
  EXPECT_EQ(breakdowns("A"), 0);
  EXPECT_EQ(tax_lines("A").size(), 1u);
  EXPECT_EQ(mark(), "1");
  // With the gate open the lines go and the mark moves.
  set_gate("completed");
  raise(kChangeStatusSellOrder, Json{{"order", {{"orderId", "A"}}}, {"newStatus", 6}, {"oldStatus", 5}});
  EXPECT_TRUE(tax_lines("A").empty());
  EXPECT_NE(mark(), "1");
}

TEST_F(AccountingListener, EditOfACompletedSale) {
  sell_order("E", 1, 5, {{"P", 2, 20, 1}});
  raise(kCreateSellOrder, order("E", 5));
  ASSERT_TRUE(update_rows(conn, "SellLines", Json{{"quantity", 3}, {"netAmount", 33}}, {StoreFilter::Eq("orderId", "E")}));
  raise(kUpdateSellOrder, Json{{"newOrder", {{"orderId", "E"}, {"statusOfOrder", 4}}}});
  EXPECT_EQ(tax_lines("E"), (Lines{"Sell_Order P 2 20 1 1"}));
  raise(kUpdateSellOrder, Json{{"newOrder", {{"orderId", "E"}, {"statusOfOrder", 5}}}});
  EXPECT_EQ(tax_lines("E"), (Lines{"Sell_Order P 3 33 1 1"}));
  // An edit while the gate is closed keeps the lines it cannot rewrite.
  set_gate(nullptr);
  ASSERT_TRUE(update_rows(conn, "SellLines", Json{{"quantity", 4}}, {StoreFilter::Eq("orderId", "E")}));
  raise(kUpdateSellOrder, Json{{"newOrder", {{"orderId", "E"}, {"statusOfOrder", 5}}}});
  EXPECT_EQ(tax_lines("E"), (Lines{"Sell_Order P 3 33 1 1"}));
}

// A return line is stored as plain goods whatever it gives back: it books
// the held product, as its sold line did, when the sale (or the rental) keeps
// that line's make-up; otherwise it keeps its own. A rental's plain line (as
// rentals store them) is booked as the holder itself, whatever the rental's
// other lines, and so is its return.
TEST_F(AccountingListener, ReturnsBookTheirSoldLinesMakeUp) {
  product("CMB", {{"type", 4}, {"ingredientIds", {"P"}}, {"ingredientQuantities", {{"P", 1}}}});
  sell_order("SO", 1, 5, {{"BOX", 2, 50, 5}, {"P", 1, 10, 1}});
  raise(kCreateSellOrder, order("SO", 5));
  sell_order("UNBOOKED", 1, 5, {{"BOX", 2, 50, 5}});  // its breakdowns never written
  sell_order("RENT", 3, 5, {{"BOX", 2, 50, 5}});
  sell_order("PLAIN", 3, 5, {{"BOX", 2, 50, 1}, {"CMB", 1, 10, 4}});
  for (const char* rental : {"RENT", "PLAIN"}) {
    ASSERT_TRUE(update_rows(conn, "SellLines", Json{{"kindOfOrder", 3}}, {StoreFilter::Eq("orderId", rental)}));
    raise(kProcessCompleteRentOrder, order(rental));
  }
  ASSERT_EQ(breakdowns("RENT"), 1);
  EXPECT_EQ(tax_lines("PLAIN"), (Lines{"Rent_Order BOX 2 50 1 0", "Rent_Order CMB 1 10 1 0"}));

  struct Case {
    const char* id;
    const char* parent;
    const char* product;  // the return line's, naming the parent's first line
    const char* booked;
  };
  const Case cases[] = {
      {"B-SALE", "SO", "BOX", "Return_Order P -12 -25 1 1"},
      {"B-UNBOOKED", "UNBOOKED", "BOX", "Return_Order BOX -1 -25 1 1"},
      {"B-RENT", "RENT", "BOX", "Return_Order P -12 -25 1 1"},
      {"B-PLAIN", "PLAIN", "BOX", "Return_Order BOX -1 -25 1 0"},
      {"B-OTHER", "SO", "P", "Return_Order P -1 -25 1 1"},
  };
  for (const Case& c : cases) {
    sell_order(c.id, -1, 7, {{c.product, 1, 25, 1}});
    ASSERT_TRUE(update_rows(conn, "SellOrders", Json{{"parentId", c.parent}}, {StoreFilter::Eq("orderId", c.id)}));
    ASSERT_TRUE(update_rows(conn, "SellLines", Json{{"parentLineId", std::string(c.parent) + "-L1"}},
                            {StoreFilter::Eq("orderId", c.id)}));
    raise(kCreateReturnOrder, Json{{"returnOrder", {{"orderId", c.id}}}});
    EXPECT_EQ(tax_lines(c.id), (Lines{c.booked})) << c.id;
  }
}

TEST_F(AccountingListener, RentalsCompleteAndCancel) {
  product("DRESS", {{"vatRate", 8}});
  product("CAR", {{"hasReducedValue", true}});
  sell_order("R", 3, 5, {{"DRESS", 2, 100, 1}, {"CAR", 1, 40, 1}, {"BOX", 1, 9, 5}},
             Json{{"recalls", {{{"productId", "CAR"}, {"itemQuantity", 1}, {"price", 10}}}}});
  raise(kProcessCompleteRentOrder, order("R"));
  EXPECT_EQ(tax_lines("R"), (Lines{"Rent_Order CAR 0 30 1 1", "Rent_Order DRESS 2 100 1 0", "Rent_Order P 12 9 1 1"}));
  auto dress = select_first_row(conn, "TaxLines", {StoreFilter::Eq("productId", "DRESS")});
  EXPECT_EQ((**dress)["vatRate"], 5);
  EXPECT_EQ((**dress)["tncnRate"], 2);

  // A top-level oldStatus, null included, wins over the order's status.
  raise(kProcessCancelRentOrder, Json{{"order", {{"orderId", "R"}, {"statusOfOrder", 5}}}, {"oldStatus", nullptr}});
  EXPECT_EQ(tax_lines("R").size(), 3u);
  raise(kProcessCancelRentOrder, Json{{"order", {{"orderId", "R"}, {"statusOfOrder", 4}}}, {"oldStatus", 5}});
  EXPECT_TRUE(tax_lines("R").empty());
  sell_order("R2", 3, 5, {{"DRESS", 1, 10, 1}});
  raise(kProcessCompleteRentOrder, order("R2"));
  raise(kProcessCancelRentOrder, Json{{"order", {{"orderId", "R2"}, {"statusOfOrder", 5}}}});
  EXPECT_TRUE(tax_lines("R2").empty());
}

// A recall of part of a fractional line leaves the row what the decimals
// say (0.3 less 0.1 is 0.2), for sales and rentals alike.
TEST_F(AccountingListener, RecallsLeaveTheQuantityOnItsDecimals) {
  product("CAR", {{"hasReducedValue", true}});
  const Json recall{{"recalls", {{{"productId", "CAR"}, {"itemQuantity", 0.1}, {"price", 100}}}}};
  sell_order("S", 1, 5, {{"CAR", 0.3, 30, 1}}, recall);
  raise(kCreateSellOrder, order("S", 5));
  sell_order("R", 3, 5, {{"CAR", 0.3, 30, 1}}, recall);
  raise(kProcessCompleteRentOrder, order("R"));
  for (const char* id : {"S", "R"}) {
    auto row = select_first_row(conn, "TaxLines", {StoreFilter::Eq("referFromId", id)});
    ASSERT_TRUE(row && *row) << id;
    EXPECT_EQ(read_json_f64((**row)["quantity"]), 0.2) << id;
    EXPECT_EQ(read_json_f64((**row)["netAmount"]), 20) << id;
  }
}

TEST_F(AccountingListener, ReturnsAndRecalledReturns) {
  sell_order("RET", -1, 7, {{"P", 2, 20, 1}, {"P", 3, 45, 1}});
  raise(kCreateReturnOrder, Json{{"returnOrder", {{"orderId", "RET"}}}});
  EXPECT_EQ(tax_lines("RET"), (Lines{"Return_Order P -5 -65 1 1"}));
  auto row = select_first_row(conn, "TaxLines", {StoreFilter::Eq("referFromId", "RET")});
  EXPECT_EQ((**row)["price"], 13);
  EXPECT_EQ((**row)["time"], "2026-01-05T03:00:00.000Z");  // the return's own time

  for (const Json& refer : {Json("X"), Json(""), Json(0)}) {
    const std::string id = "RR" + refer.dump();
    sell_order(id, -1, 7, {{"P", 1, 10, 1}}, Json{{"referId", refer}});
    raise(kCreateReturnOrder, Json{{"returnOrder", {{"orderId", id}}}});
    EXPECT_EQ(tax_lines(id).size(), is_value_truthy(refer) ? 0u : 1u) << id;
  }
  raise(kCreateReturnOrder, Json{{"returnOrder", {{"orderId", "NONE"}}}});

  // Cancelling a return with the gate closed keeps its rows.
  set_gate("");
  raise(kCancelReturnOrder, Json{{"returnOrder", {{"orderId", "RET"}}}});
  EXPECT_EQ(tax_lines("RET").size(), 1u);
  set_gate("completed");
  raise(kCancelReturnOrder, Json{{"returnOrder", {{"orderId", "RET"}}}});
  EXPECT_TRUE(tax_lines("RET").empty());
}

TEST_F(AccountingListener, ImportsAndExports) {
  stock_order(true, "IM", {{"P", 5, 50, 1}, {"BOX", 1, 20, 5}});
  for (int status : {2, 7}) raise(kChangeStatusImportOrder, Json{{"importOrder", {{"orderId", "IM"}}}, {"newStatus", status}});
  EXPECT_TRUE(tax_lines("IM").empty());
  raise(kChangeStatusImportOrder, Json{{"importOrder", {{"orderId", "IM"}}}, {"newStatus", 1}});
  EXPECT_EQ(tax_lines("IM"), (Lines{"Import_Order P 17 70 0 1"}));
  EXPECT_EQ(breakdowns("IM"), 1);
  raise(kChangeStatusImportOrder, Json{{"importOrder", {{"orderId", "IM"}}}, {"newStatus", 3}});
  EXPECT_TRUE(tax_lines("IM").empty());
  EXPECT_EQ(breakdowns("IM"), 0);

  stock_order(false, "EX", {{"BOX", 2, 0, 5}});
  raise(kCreateExportOrder, Json{{"exportOrder", {{"orderId", "EX"}}}});
  EXPECT_EQ(tax_lines("EX"), (Lines{"Export_Order P 24 0 0 1"}));
  auto row = select_first_row(conn, "TaxLines", {StoreFilter::Eq("referFromId", "EX")});
  EXPECT_EQ((**row)["time"], "2026-02-02T03:00:00.000Z");
  // The export's delete with the gate closed: its breakdowns go, its lines stay.
  set_gate("");
  raise(kTaxCancelExportOrder, Json{{"orderId", "EX"}});
  EXPECT_EQ(breakdowns("EX"), 0);
  EXPECT_EQ(tax_lines("EX").size(), 1u);
}

TEST_F(AccountingListener, RepeatsAndUnknownNamesChangeNothing) {
  sell_order("D", 1, 5, {{"P", 1, 10, 1}});
  raise(kCreateSellOrder, order("D", 5));
  raise(kCreateSellOrder, order("D", 5));
  EXPECT_EQ(tax_lines("D"), (Lines{"Sell_Order P 1 10 1 1"}));
  sell_order("U", 1, 5, {{"P", 1, 10, 1}});
  for (const char* name : {"create_sell_order", "Create_Sell_Order ", "Delete_Sell_Order"}) raise(name, order("U", 5));
  raise(kCreateSellOrder, Json::array());
  EXPECT_TRUE(tax_lines("U").empty());
  EXPECT_EQ(breakdowns("U"), 0);
}

TEST_F(AccountingListener, LargerUnitCountsInTheBaseUnitOrAsItself) {
  product("UNIT", {{"classifyId", "V"}, {"unitId", 0}});
  product("CASE", {{"classifyId", "V"}, {"unitId", 1}, {"ratioToBaseUnit", 12}});
  product("CRATE", {{"classifyId", "W"}, {"unitId", 1}, {"ratioToBaseUnit", 6}});
  sell_order("BIG", 1, 5, {{"CASE", 2, 240, 1}, {"CRATE", 3, 90, 1}});
  raise(kCreateSellOrder, order("BIG", 5));
  EXPECT_EQ(tax_lines("BIG"), (Lines{"Sell_Order CRATE 3 90 1 1", "Sell_Order UNIT 24 240 1 1"}));
}

TEST_F(AccountingListener, FailingInsertIsRolledBackByTheBus) {
  stock_order(false, "EXF", {{"BOX", 1, 0, 5}});
  ASSERT_TRUE(conn.exec("CREATE TEMP TRIGGER no_tax BEFORE INSERT ON \"TaxLines\" BEGIN SELECT RAISE(ABORT, 'no'); END"));
  const EventListener only[] = {{"accounting", on_accounting_event}};
  emit_event_with(only, conn, Session{.shopId = "S"}, kCreateExportOrder, Json{{"exportOrder", {{"orderId", "EXF"}}}});
  ASSERT_TRUE(conn.exec("DROP TRIGGER temp.no_tax"));
  EXPECT_EQ(breakdowns("EXF"), 0);
  EXPECT_TRUE(tax_lines("EXF").empty());
  EXPECT_FALSE(mark());
  auto export_row = select_row_by_pk(conn, "ExportOrders", "EXF");
  EXPECT_TRUE(export_row && *export_row);
}

}  // namespace

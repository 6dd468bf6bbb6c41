// The Create_Return_Order payload, caught by a listener table of the test's
// own around the return operation on a synced database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "event_recorder.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/sell_order/return_create.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {


// Runs one return through create_return_order on a freshly seeded shop and checks the one event it
// emits against the answer and the seeded rows. The constructor stores a contact without debts and
// a product with 10 in stock, so each changed figure in the payload comes from the return itself.
// The table kRecorder puts the event into recorded_events(), a list kept outside this struct; the
// struct must therefore be built before the return is created.
struct ReturnDb : SyncedDb {
  Session session{"shop-1", "owner-1"};

  ReturnDb() : SyncedDb(Json{{"shopId", "shop-1"}, {"shopName", "Thử"}}) {
    put("Contacts", {{"contactId", "c-1"},
                     {"shopId", "shop-1"},
                     {"fullName", "An"},
                     {"active", true},
                     {"debtFromBuyer", 0},
                     {"debtFromSeller", 0}});
    put("Products", {{"productId", "p-1"},
                     {"shopId", "shop-1"},
                     {"productName", "Bút"},
                     {"type", 1},
                     {"classifyId", "k"},
                     {"ratioToBaseUnit", 1},
                     {"priceCost", 100},
                     {"enableInventory", true},
                     {"noInventory", 10},
                     {"active", true}});
    // Emptied last, after the seeding, so that the check for exactly one event counts nothing
    // recorded earlier.
    recorded_events().clear();
  }
  // A refused insert is reported with its table name but does not end the test, so the checks
  // after it may fail as a consequence.
  void put(const char* table, const Json& row) { EXPECT_TRUE(insert_row(conn, table, row)) << table; }
};

TEST(ReturnCreateEvent, PayloadCarriesCustomerBeforeStockMovesAndContext) {
  ReturnDb db;
  // Two pens back for 3000; 1000 of it stays owed to the customer.
  Json body = {{"productAmount", 3000},
               {"netAmount", 3000},
               {"moneyPay", 2000},
               {"otherFee", 0},
               {"typeOfMoneyId", "cash"},
               {"time", "2026-05-07T10:00:00+07:00"},
               {"contactId", "c-1"},
               {"debtOffsetAmount", 0},
               {"SellLines", {{{"productId", "p-1"}, {"quantity", 2}, {"priceReal", 1500}, {"productAmount", 3000}}}}};
  auto request = read_return_order_request(body);
  ASSERT_TRUE(request);
  auto answer = create_return_order(db.conn, db.session, *request, kRecorder);
  ASSERT_TRUE(answer) << answer.error().text();

  ASSERT_EQ(recorded_events().size(), 1u);
  const auto& [name, payload] = recorded_events()[0];
  EXPECT_EQ(name, "Create_Return_Order");
  // Compared as a whole list: an extra key fails here just as a missing one does.
  EXPECT_EQ(payload_keys(payload), (std::vector<std::string>{"returnOrder", "customer", "shop", "mapProducts", "inventoryData",
                                                     "contextData"}));
  EXPECT_EQ(payload["returnOrder"], (*answer)["returnOrder"]);
  // 3000 to refund less 2000 paid leaves 1000, added to a seeded debt of 0.
  EXPECT_EQ(payload["returnOrder"]["Contact"]["debtFromSeller"], 1000);
  EXPECT_EQ(payload["customer"]["debtFromSeller"], 0);  // the contact before the return
  EXPECT_EQ(payload["shop"]["shopId"], "shop-1");
  EXPECT_EQ(payload_keys(payload["mapProducts"]), (std::vector<std::string>{"p-1"}));
  // Stock is keyed by the classifyId "k", not by the product id: 2 pens at ratio 1 move 2, and 10
  // + 2 gives 12.
  EXPECT_EQ(payload["inventoryData"]["k"]["changeQuantity"], 2);
  EXPECT_EQ(payload["inventoryData"]["k"]["noInventoryAfter"], 12);
  // No offset asked for: the money listener books the refund itself.
  EXPECT_EQ(payload["contextData"], (Json{{"shopId", "shop-1"}, {"employeeId", "owner-1"}}));
}

}  // namespace

// The shop-settings listener: which Shops counters each event moves (and no
// others), the birthday rows, the campaigns' use counts, and the rollback of
// a failing event by the bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "modules/mod/event_bus.hpp"
#include "modules/shop_settings/listener.hpp"
#include "shop/shop_record.hpp"
#include "db_fixture.hpp"
#include "store/records.hpp"

using namespace mirel;
using mirel::test::SyncedDb;

namespace {

// A fixed past stamp that age_shop writes into updatedAt before each table case. The check
// afterwards only asks whether the column still holds exactly this text, so it needs no clock and
// can't be upset by two writes falling in the same millisecond.
constexpr const char* kOldStamp = "2000-01-01T00:00:00.000Z";

using Deltas = std::map<std::string, double>;


// A synced database with one shop "S", and an open transaction for the
// test's work.
class ShopListener : public ::testing::Test {
 protected:
  // Runs before each test body. A failed ASSERT in SetUp makes gtest skip the body, so no test
  // works on a closed connection or outside a transaction. The Transaction is moved out of the
  // checked result into the member, because it has to outlive this function and cover the whole
  // test.
  void SetUp() override {
    ASSERT_TRUE(conn.is_open());
    auto tx = Transaction::begin(conn);
    ASSERT_TRUE(tx);
    transaction.emplace(std::move(*tx));
  }

  // Takes a fresh snapshot of the whole row on each call, so a before and an after reading are
  // independent copies. It uses EXPECT because gtest's ASSERT macros can't be used in a function
  // that returns a value. A read error or a missing row marks the test failed and yields an empty
  // object, which lets callers go on without dereferencing nothing.
  Json shop() {
    auto row = select_row_by_pk(conn, "Shops", "S");
    EXPECT_TRUE(row && *row);
    return row && *row ? **row : Json::object();
  }

  // Sets the shop's updatedAt back, so that any later write shows.
  void age_shop() { ASSERT_TRUE(update_shop_row(conn, "S", Json{{"updatedAt", kOldStamp}})); }

  // The numeric columns of the shop that differ between two readings.
  static Deltas deltas(const Json& before, const Json& after) {
    // The walk goes over the columns of the later reading, and only columns that differ get an
    // entry. Comparing the result with an expected map by equality therefore also proves that no
    // other numeric column moved.
    Deltas out;
    for (const auto& [key, value] : after.items()) {
      // Text, lists and updatedAt are passed over. The second half of the test lets through one
      // kind of non-number: a column that was a number and is now null. Without it, a counter
      // wiped to null would go unnoticed.
      if (!value.is_number() && !(value.is_null() && before.contains(key) && before[key].is_number())) continue;
      // A column that was missing or null counts as 0, so null followed by 5 is a change of 5. A
      // null in the later reading counts as 0 too: 3 followed by null gives -3, and 0 followed by
      // null still gets an entry, with the value 0, which no expected map in this file contains.
      // Rounding to six places turns 4.6 - 5, which is slightly off in binary, into exactly -0.4.
      double was = before.contains(key) && before[key].is_number() ? before[key].get<double>() : 0;
      double now = value.is_number() ? value.get<double>() : 0;
      // Rounded, so that sums of fractions compare with the written amounts.
      if (now != was || value.is_null()) out[key] = std::round((now - was) * 1e6) / 1e6;
    }
    return out;
  }

  // Gives the contact's birthday rows as (day, month) pairs. A vector is used rather than a set so
  // that two rows with the same date stay two entries. An error in the query is reported by the
  // EXPECT and then read as no rows.
  std::vector<std::pair<int, int>> trackers(const std::string& contact) {
    StoreQuery q;
    q.filters = {StoreFilter::Eq("contactId", contact)};
    auto rows = select_rows(conn, "DayTrackers", std::move(q));
    EXPECT_TRUE(rows);
    std::vector<std::pair<int, int>> out;
    for (const Json& r : rows.value_or(std::vector<Json>{})) {
      // The filter is on the contact alone, so each row found is also checked to belong to the
      // shop under test.
      EXPECT_EQ(r["shopId"], "S");
      out.emplace_back(r["day"].get<int>(), r["month"].get<int>());
    }
    // The query asks for no order, so the pairs are sorted by day and then by month before they
    // are compared. That is why {7, 1} comes after {5, 9} in the expected lists.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Maps each campId to its noUsed. An entry without the field gives a null Json, which differs
  // from 0, so a campaign that has never been counted can be told from one that is back at zero.
  std::map<std::string, Json> uses() {
    std::map<std::string, Json> out;
    // The row needs a name of its own. Looping straight over shop()["marketingCamps"] would leave
    // the loop with a reference into a temporary that is already destroyed.
    Json row = shop();
    // If the row couldn't be read, shop() gave an empty object. The lookup on this non-const value
    // then adds a null member, and looping over null runs zero times.
    for (const Json& camp : row["marketingCamps"]) {
      // Reading campId as a string throws if the id is not text, so this also notices a listener
      // that wrote "7" back as the number 7.
      out[camp["campId"].get<std::string>()] = camp.contains("noUsed") ? camp["noUsed"] : Json();
    }
    return out;
  }

  // The three campaigns are chosen for CampaignUseFollowsOrders: A has a count of 0, B has no
  // noUsed at all, and "7" is an id that payloads give both as text and as a number. No counter is
  // seeded, since the tests compare differences and not absolute values.
  SyncedDb db{Json::parse(R"({"shopId": "S", "marketingCamps": [
      {"campId": "A", "campName": "Giảm giá", "noUsed": 0},
      {"campId": "B", "campName": "Sinh nhật"},
      {"campId": "7", "campName": "Khách quen", "noUsed": 2}]})")};
  // A reference into db, so db has to be declared first: members are built in the order of
  // declaration.
  DbConn& conn = db.conn;
  // Declared last so that it is destroyed first, while the database and its connection still
  // exist. It is optional because it can only be filled in SetUp, once the connection has been
  // checked. Nothing in this file commits it.
  std::optional<Transaction> transaction;
};

// One row of the table: an event with its payload, and what the Shops row must look like
// afterwards. The rows are brace-initialised by position, so a new field has to go at the end with
// a default, as fails does, or the existing rows will be read wrongly.
struct CounterCase {
  // Only shown in the trace of a failing check. The event name alone would not identify the row,
  // since many events have several.
  const char* what;
  const char* event;
  // A std::string and not a char pointer, because some rows build their payload at run time by
  // joining kRowA5 into the JSON text.
  std::string payload;
  // The complete set of numeric changes. A column left out is asserted not to move, and an empty
  // map means that no counter changes. For a failing row it is not looked at, because the whole
  // record is compared instead.
  Deltas expected;
  // Separates two outcomes that both have an empty map. Merging a single pre-order changes no
  // counter but still writes the row (true), while a contact of neither role leaves the row
  // untouched (false).
  bool stamps;        // the counter statement runs (updatedAt is set)
  bool fails = false;  // the event returns INVALID_DATA and writes nothing
};

// Tracked base row of variant cA with two units, holding 5 with none held back.
constexpr const char* kRowA5 =
    R"({"classifyId": "cA", "enableInventory": true, "unitId": 0, "noInventory": 5, "noStoreNotSale": 0,
        "ratioToBaseUnit": 1, "priceCost": 3, "units": [{"id": 0}, {"id": 1}]})";

// The table is built once, on the first call, and shared by reference. Its rows run one after
// another on the same shop, so each must hold whatever the earlier rows left in the counters. The
// expected amounts are differences for that reason. Each event the listener handles needs at least
// one row here, as the test counts the distinct names at the end.
const std::vector<CounterCase>& counter_cases() {
  // Stock states count a variant once per unit, warehouse totals once per variant. In the export
  // row, p1 and p2 are two units of cA, whose stock goes from 5 to 0. The quantity moves by 0 - 5
  // = -5 and the cost by -5 * 3 = -15, not twice that, while noProductStocking moves by -2 because
  // kRowA5 lists two units. In the new group, only the row with unitId 0 adds stock: 10 pieces at
  // 2000 make 20000, though three rows are counted in noUnitProduct.
  static const std::vector<CounterCase> cases = {
      // Contacts.
      {"customer and supplier with an opening debt to them", "Create_Customer",
       R"({"customer": {"isCustomer": true, "isSupplier": 1, "shopId": "S", "contactId": "c1"},
           "body": {"oldDebtAmount": 500000, "oldDebtType": -1}})",
       {{"noCustomer", 1}, {"noSupplier", 1}, {"debtFromSeller", 500000}, {"noDebtFromSeller", 1},
        {"totalNoDebtFromSeller", 1}},
       true},
      {"customer owing an opening debt given as text", "Create_Customer",
       R"({"customer": {"isCustomer": true, "shopId": "S"}, "body": {"oldDebtAmount": "200", "oldDebtType": "1"}})",
       {{"noCustomer", 1}, {"debtFromBuyer", 200}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}},
       true},
      {"a debt type other than 1 or -1 adds no debt", "Create_Customer",
       R"({"customer": {"isCustomer": true, "shopId": "S"}, "body": {"oldDebtAmount": 500000, "oldDebtType": 2}})",
       {{"noCustomer", 1}},
       true},
      {"a zero debt adds no debt", "Create_Customer",
       R"({"customer": {"isSupplier": true, "shopId": "S"}, "body": {"oldDebtAmount": 0, "oldDebtType": 1}})",
       {{"noSupplier", 1}},
       true},
      {"a contact of neither role writes nothing", "Create_Customer",
       R"({"customer": {"shopId": "S"}})", {}, false},
      {"roles switched by real booleans", "Update_Customer",
       R"({"customer": {"isCustomer": true, "isSupplier": 0, "shopId": "S"},
           "body": {"isCustomer": false, "isSupplier": true}})",
       {{"noCustomer", -1}, {"noSupplier", 1}},
       true},
      {"roles given as a number or a text change nothing", "Update_Customer",
       R"({"customer": {"isCustomer": true, "isSupplier": 0, "shopId": "S"},
           "body": {"isCustomer": "false", "isSupplier": 1}})",
       {}, false},
      {"deleted customer and supplier", "Delete_Customer",
       R"({"customer": {"isCustomer": true, "isSupplier": "yes", "shopId": "S", "contactId": "c9"}})",
       {{"noCustomer", -1}, {"noSupplier", -1}},
       true},
      {"imported contacts", "Import_Contacts", R"({"shopId": "S", "numberOfNewContacts": 3})",
       {{"noCustomer", 3}}, true},
      {"imported contacts without a count still write", "Import_Contacts", R"({"shopId": "S"})", {}, true},

      // Pre-orders.
      {"three pre-orders merged", "Merge_Pre_Order", R"({"shop": {"shopId": "S"}, "listOrders": [1, 2, 3]})",
       {{"noCanceledOrder", 2}, {"noPreOrder", -2}}, true},
      {"one pre-order merged", "Merge_Pre_Order", R"({"shop": {"shopId": "S"}, "listOrders": [1]})", {}, true},
      {"merge without a list", "Merge_Pre_Order", R"({"shop": {"shopId": "S"}})",
       {{"noCanceledOrder", -1}, {"noPreOrder", 1}}, true},
      {"split pre-order", "Split_Pre_Order", R"({"shop": {"shopId": "S"}})",
       {{"noCanceledOrder", 1}, {"noPreOrder", 1}}, true},

      // Sell orders.
      {"sale delivered at once takes a variant out of stock", "Create_Sell_Order",
       R"({"order": {"shopId": "S", "kindOfOrder": 1, "statusOfOrder": 4},
           "inventoryData": {"cA": {"changeQuantity": -2, "changeMoney": -20}},
           "mapProducts": {"p1": {"classifyId": "cA", "enableInventory": true, "noInventory": 2,
                                  "noStoreNotSale": 0, "ratioToBaseUnit": 1, "units": [1, 2, 3]}}})",
       {{"noQuantityWareHouse", -2}, {"costWareHouse", -20}, {"noProductStocking", -3},
        {"noProductOutOfStock", 3}, {"noDeliveringOrder", 1}},
       true},
      {"sale of an untracked variant moves no stock", "Create_Sell_Order",
       R"({"order": {"shopId": "S", "kindOfOrder": "1", "statusOfOrder": "5"},
           "inventoryData": {"cA": {"changeQuantity": -2, "changeMoney": -20}},
           "mapProducts": {"p1": {"classifyId": "cA", "enableInventory": false, "noInventory": 2}}})",
       {{"noReceivedOrder", 1}}, true},
      {"repair order waiting for confirmation", "Create_Sell_Order",
       R"({"order": {"shopId": "S", "kindOfOrder": 2, "statusOfOrder": 1}})", {{"noWaitingConfirmOrder", 1}}, true},
      {"new repair order", "Create_Sell_Order", R"({"order": {"shopId": "S", "kindOfOrder": 2, "statusOfOrder": 2}})",
       {{"noRepairOrderNew", 1}}, true},
      {"repair order rung up done", "Create_Sell_Order",
       R"({"order": {"shopId": "S", "kindOfOrder": 2, "statusOfOrder": 5}})", {{"noRepairOrderDone", 1}}, true},
      {"repair order rung up in repair", "Create_Sell_Order",
       R"({"order": {"shopId": "S", "kindOfOrder": 2, "statusOfOrder": 4}})", {{"noRepairOrderFixing", 1}}, true},
      {"repair order rung up fixed", "Create_Sell_Order",
       R"({"order": {"shopId": "S", "kindOfOrder": 2, "statusOfOrder": 4, "subStatus": 111}})",
       {{"noRepairOrderFixed", 1}}, true},
      {"pre-order", "Create_Sell_Order", R"({"order": {"shopId": "S", "kindOfOrder": 1, "statusOfOrder": 2}})",
       {{"noPreOrder", 1}}, true},
      {"a decrease with no product row fails", "Create_Sell_Order",
       R"({"order": {"shopId": "S", "kindOfOrder": 1, "statusOfOrder": 5},
           "inventoryData": {"cA": {"changeQuantity": -1}}, "mapProducts": {}})",
       {}, false, true},
      {"a zero change needs no product row", "Create_Sell_Order",
       R"({"order": {"shopId": "S", "kindOfOrder": 1, "statusOfOrder": 5},
           "inventoryData": {"cA": {"changeQuantity": 0, "changeMoney": 4}}})",
       {{"noReceivedOrder", 1}, {"costWareHouse", 4}}, true},
      {"changed order in delivery brings a variant back into stock", "Update_Sell_Order",
       R"({"oldOrder": {"shopId": "S"}, "newOrder": {"statusOfOrder": 4},
           "inventoryData": {"cA": {"changeQuantity": 3, "changeMoney": 30}},
           "mapOldProducts": {"p1": {"classifyId": "cA", "enableInventory": true, "noInventory": 0,
                                     "noStoreNotSale": 0, "ratioToBaseUnit": 1, "units": [1]}},
           "mapNewProducts": {}})",
       {{"noQuantityWareHouse", 3}, {"costWareHouse", 30}, {"noProductStocking", 1}, {"noProductOutOfStock", -1}},
       true},
      {"changed order in another status: no stock step", "Update_Sell_Order",
       R"({"oldOrder": {"shopId": "S"}, "newOrder": {"statusOfOrder": 3},
           "inventoryData": {"cA": {"changeQuantity": 3}}})",
       {}, false},
      {"repair order in repair reaches the fixed sub-status", "Change_Sub_Status",
       R"({"order": {"shopId": "S", "kindOfOrder": 2, "statusOfOrder": 4, "subStatus": 110}, "newSubStatus": "111"})",
       {{"noRepairOrderFixed", 1}, {"noRepairOrderFixing", -1}}, true},
      {"repair order in repair leaves the fixed sub-status", "Change_Sub_Status",
       R"({"order": {"shopId": "S", "kindOfOrder": 2, "statusOfOrder": "4", "subStatus": 111}, "newSubStatus": 0})",
       {{"noRepairOrderFixed", -1}, {"noRepairOrderFixing", 1}}, true},
      {"fixed to fixed moves nothing but writes", "Change_Sub_Status",
       R"({"order": {"shopId": "S", "kindOfOrder": 2, "statusOfOrder": 4, "subStatus": 111}, "newSubStatus": 111})",
       {}, true},
      {"a repair order out of repair moves nothing but writes", "Change_Sub_Status",
       R"({"order": {"shopId": "S", "kindOfOrder": 2, "statusOfOrder": 6, "subStatus": 110}, "newSubStatus": 111})",
       {}, true},
      {"a repair order without a status moves nothing but writes", "Change_Sub_Status",
       R"({"order": {"shopId": "S", "kindOfOrder": 2, "subStatus": 111}, "newSubStatus": 110})", {}, true},
      {"sub-status of a sell order writes nothing", "Change_Sub_Status",
       R"({"order": {"shopId": "S", "kindOfOrder": 1}, "newSubStatus": 111})", {}, false},
      {"deleted cancelled sale", "Delete_Sell_Order",
       R"({"order": {"shopId": "S", "kindOfOrder": 1, "statusOfOrder": 6}})", {{"noCanceledOrder", -1}}, true},
      {"deleted rejected sale", "Delete_Sell_Order",
       R"({"order": {"shopId": "S", "kindOfOrder": 1, "statusOfOrder": 3}})", {{"noRejectOrder", -1}}, true},
      {"deleted repair order writes nothing", "Delete_Sell_Order",
       R"({"order": {"shopId": "S", "kindOfOrder": 2, "statusOfOrder": 6}})", {}, false},

      // Status changes of sell and repair orders.
      {"sale confirmed as pre-order", "Change_Status_Sell_Order",
       R"({"shopId": "S", "order": {"kindOfOrder": 1}, "oldStatus": 1, "newStatus": 2})",
       {{"noWaitingConfirmOrder", -1}, {"noPreOrder", 1}}, true},
      {"order of another kind rejected", "Change_Status_Sell_Order",
       R"({"shopId": "S", "order": {"kindOfOrder": 3}, "oldStatus": 1, "newStatus": 3})",
       {{"noWaitingConfirmOrder", -1}, {"noRejectOrder", 1}}, true},
      {"pre-order delivered takes goods out", "Change_Status_Sell_Order",
       std::string(R"({"shopId": "S", "order": {"kindOfOrder": 1}, "oldStatus": 2, "newStatus": 4,
           "inventoryData": {"cA": {"changeQuantity": -5, "changeMoney": -15}}, "mapProducts": {"p1": )") +
           kRowA5 + "}}",
       {{"noPreOrder", -1}, {"noDeliveringOrder", 1}, {"noQuantityWareHouse", -5}, {"costWareHouse", -15},
        {"noProductStocking", -2}, {"noProductOutOfStock", 2}},
       true},
      {"repair order starts", "Change_Status_Sell_Order",
       R"({"shopId": "S", "order": {"kindOfOrder": 2}, "oldStatus": 2, "newStatus": 4})",
       {{"noRepairOrderNew", -1}, {"noRepairOrderFixing", 1}}, true},
      {"repair order cancelled while new", "Change_Status_Sell_Order",
       R"({"shopId": "S", "order": {"kindOfOrder": 2}, "oldStatus": 2, "newStatus": 6})",
       {{"noRepairOrderNew", -1}, {"noRepairOrderCancel", 1}}, true},
      {"fixed repair order done", "Change_Status_Sell_Order",
       R"({"shopId": "S", "order": {"kindOfOrder": 2, "subStatus": 111}, "oldStatus": 4, "newStatus": 5})",
       {{"noRepairOrderDone", 1}, {"noRepairOrderFixed", -1}}, true},
      {"repair order done while being fixed", "Change_Status_Sell_Order",
       R"({"shopId": "S", "order": {"kindOfOrder": 2, "subStatus": 110}, "oldStatus": 4, "newStatus": 5})",
       {{"noRepairOrderDone", 1}, {"noRepairOrderFixing", -1}}, true},
      {"received sale cancelled brings goods back", "Change_Status_Sell_Order",
       R"({"shopId": "S", "order": {"kindOfOrder": 1}, "oldStatus": 5, "newStatus": 6,
           "inventoryData": {"cA": {"changeQuantity": 2, "changeMoney": 6}},
           "mapProducts": {"p1": {"classifyId": "cA", "enableInventory": true, "noInventory": 0,
                                  "noStoreNotSale": 0, "ratioToBaseUnit": 1, "units": [1, 2]}}})",
       {{"noReceivedOrder", -1}, {"noCanceledOrder", 1}, {"noQuantityWareHouse", 2}, {"costWareHouse", 6},
        {"noProductStocking", 2}, {"noProductOutOfStock", -2}},
       true},
      {"imported past sale cancelled: never counted received", "Change_Status_Sell_Order",
       R"({"shopId": "S", "order": {"kindOfOrder": 1, "metaInfo": {"importedFromExcel": true}}, "oldStatus": 5,
           "newStatus": 6})",
       {{"noCanceledOrder", 1}}, true},
      {"delivering sale cancelled", "Change_Status_Sell_Order",
       R"({"shopId": "S", "order": {"kindOfOrder": 1}, "oldStatus": 4, "newStatus": 6})",
       {{"noDeliveringOrder", -1}, {"noCanceledOrder", 1}}, true},
      {"a transition not listed moves no order state", "Change_Status_Sell_Order",
       R"({"shopId": "S", "order": {"kindOfOrder": 1}, "oldStatus": 3, "newStatus": 6})", {}, true},
      {"goods back for a classify without a product row fail", "Change_Status_Sell_Order",
       R"({"shopId": "S", "order": {"kindOfOrder": 1}, "oldStatus": 5, "newStatus": 6,
           "inventoryData": {"cZ": {"changeQuantity": 2}}, "mapProducts": {"p1": {"classifyId": "cA"}}})",
       {}, false, true},

      // Products.
      {"removed unit: row counts only", "Remove_Unit_Product",
       R"({"shopId": "S", "removedProducts": [{"enableInventory": true, "unitId": 0, "noInventory": 4,
           "priceCost": 2, "noStoreNotSale": 0, "publicOnWeb": true, "pricePromotion": 5}]})",
       {{"noUnitProduct", -1}, {"noProductEnableInventory", -1}, {"noProductStocking", -1},
        {"noProductPromotion", -1}, {"noProductPublicOnWeb", -1}},
       true},
      {"removed group: rows and stock", "Delete_Group_Product",
       R"({"shopId": "S", "listProducts": [{"enableInventory": true, "unitId": 0, "noInventory": 4,
           "priceCost": 2, "noStoreNotSale": 0, "publicOnWeb": true, "pricePromotion": 5}]})",
       {{"noUnitProduct", -1}, {"noProductEnableInventory", -1}, {"noProductStocking", -1},
        {"noProductPromotion", -1}, {"noProductPublicOnWeb", -1}, {"noQuantityWareHouse", -4},
        {"costWareHouse", -8}},
       true},
      {"removed variant without a cost", "Remove_Classify_Product",
       R"({"shopId": "S", "removedListProducts": [{"priceCost": null, "outOfStock": true}, 5]})",
       {{"noUnitProduct", -2}, {"noProductDisableInventory", -2}, {"noProductOutOfStock", -1},
        {"noProductStocking", -1}, {"noProductNoPriceCost", -2}},
       true},
      {"new group of a tracked variant in two units and an untracked one", "Create_Group_Product",
       R"({"listProducts": [
           {"shopId": "S", "unitId": 0, "enableInventory": true, "noInventory": 10, "noStoreNotSale": 0,
            "priceCost": 2000, "publicOnWeb": true},
           {"shopId": "S", "unitId": 1, "enableInventory": true, "noInventory": 1, "noStoreNotSale": 0,
            "priceCost": 2000, "pricePromotion": 0},
           {"shopId": "S", "priceCost": null, "outOfStock": true, "pricePromotion": null}]})",
       {{"noUnitProduct", 3}, {"noProductEnableInventory", 2}, {"noProductDisableInventory", 1},
        {"noProductStocking", 2}, {"noProductOutOfStock", 1}, {"noQuantityWareHouse", 10},
        {"costWareHouse", 20000}, {"noProductPublicOnWeb", 1}, {"noProductPromotion", 1},
        {"noProductNoPriceCost", 1}},
       true},
      {"new group without rows fails", "Create_Group_Product",
       R"({"listProducts": [], "productCategories": [{"id": "k", "label": "X", "count": 1}]})", {}, false, true},
      {"group update: a new row, stock switched on, flags changed", "Update_Group_Product",
       R"({"rootProduct": {"shopId": "S"},
           "listNewProducts": [{"enableInventory": true, "unitId": 0, "noInventory": 5, "noStoreNotSale": 0,
                                "priceCost": 2}],
           "arrayProductAndBodyUpdate": [
             {"product": {"enableInventory": false, "unitId": 0, "outOfStock": true, "priceCost": 0},
              "body": {"enableInventory": true, "noInventory": 3, "noStoreNotSale": 0, "priceCost": 10}},
             {"product": {"priceCost": 0, "publicOnWeb": true, "pricePromotion": null},
              "body": {"priceCost": "0", "publicOnWeb": false}},
             {"product": {"enableInventory": true, "unitId": 0, "noInventory": 4, "priceCost": 2},
              "body": {"enableInventory": true, "noInventory": 1, "noStoreNotSale": 1, "priceCost": 2}}]})",
       {{"noUnitProduct", 1}, {"noProductEnableInventory", 2}, {"noProductDisableInventory", -1},
        {"noQuantityWareHouse", 5}, {"costWareHouse", 34}, {"noProductStocking", 1},
        {"noProductNoPriceCost", -1}, {"noProductPublicOnWeb", -1}},
       true},
      {"group update of nothing still writes", "Update_Group_Product", R"({"rootProduct": {"shopId": "S"}})", {},
       true},
      {"stock keeping switched on for a row marked out of stock", "Enable_Inventory_Product",
       R"({"product": {"shopId": "S", "units": [1, 2, 3], "noInventory": 3, "noStoreNotSale": 1, "priceCost": 10,
                       "ratioToBaseUnit": 1},
           "productBeforeUpdate": {"outOfStock": true}})",
       {{"noProductStocking", 3}, {"noProductOutOfStock", -3}, {"noProductEnableInventory", 3},
        {"noProductDisableInventory", -3}, {"costWareHouse", 30}, {"noQuantityWareHouse", 3}},
       true},
      {"stock keeping switched on for an empty row", "Enable_Inventory_Product",
       R"({"product": {"shopId": "S", "units": [1, 2], "noInventory": 0.4, "noStoreNotSale": 0}})",
       {{"noProductEnableInventory", 2}, {"noProductDisableInventory", -2}}, true},
      {"stock keeping switched off compares the rounded stock", "Disable_Inventory_Product",
       R"({"product": {"shopId": "S", "units": [1, 2], "noInventory": 0.4, "noStoreNotSale": 0, "priceCost": 10,
                       "ratioToBaseUnit": 1}})",
       {{"noProductStocking", 2}, {"noProductOutOfStock", -2}, {"noProductEnableInventory", -2},
        {"noProductDisableInventory", 2}, {"costWareHouse", -4}, {"noQuantityWareHouse", -0.4}},
       true},

      // Exports and returns.
      {"export of one variant in two units counts it once", "Create_Export_Order",
       std::string(R"({"exportOrder": {"shopId": "S", "ExportLines": [{"productId": "p1"}, {"productId": "p2"}]},
           "mapDataClassifies": {"cA": {"noInventory": 0}},
           "mapProducts": {"p2": {"classifyId": "cA", "noInventory": 1, "ratioToBaseUnit": 5}, "p1": )") +
           kRowA5 + "}}",
       {{"noQuantityWareHouse", -5}, {"costWareHouse", -15}, {"noProductStocking", -2}, {"noProductOutOfStock", 2}},
       true},
      {"export line without its product fails", "Create_Export_Order",
       R"({"exportOrder": {"shopId": "S", "ExportLines": [{"productId": "p1"}]}, "mapProducts": {}})", {}, false,
       true},
      {"deleted export brings a variant back once", "Delete_Export_Order",
       R"({"shopId": "S", "exportOrder": {"ExportLines": [{"productId": "p1"}, {"productId": "p2"}, {"productId": "p3"}]},
           "mapProducts": {"p1": {"classifyId": "cA", "noInventory": 0, "noStoreNotSale": 0, "ratioToBaseUnit": 1,
                                  "units": [1, 2]},
                           "p2": {"classifyId": "cA", "noInventory": 0, "ratioToBaseUnit": 4}},
           "inventoryData": {"cA": {"changeQuantity": 4, "changeMoney": 40, "noInventoryAfter": 4}}})",
       {{"noQuantityWareHouse", 4}, {"costWareHouse", 40}, {"noProductStocking", 2}, {"noProductOutOfStock", -2}},
       true},
      {"customer return brings a variant back into stock", "Create_Return_Order",
       R"({"shop": {"shopId": "S"}, "inventoryData": {"cA": {"changeQuantity": 3, "changeMoney": 30}},
           "mapProducts": {"p1": {"classifyId": "cA", "enableInventory": true, "noInventory": 0,
                                  "noStoreNotSale": 0, "ratioToBaseUnit": 1, "units": [1]}}})",
       {{"noQuantityWareHouse", 3}, {"costWareHouse", 30}, {"noProductStocking", 1}, {"noProductOutOfStock", -1}},
       true},
      {"cancelled customer return takes it out again", "Cancel_Return_Order",
       R"({"returnOrder": {"shopId": "S"}, "inventoryData": {"cA": {"changeQuantity": -3, "changeMoney": -30}},
           "mapProducts": {"p1": {"classifyId": "cA", "enableInventory": true, "noInventory": 3,
                                  "noStoreNotSale": 0, "ratioToBaseUnit": 1, "units": [1]}}})",
       {{"noQuantityWareHouse", -3}, {"costWareHouse", -30}, {"noProductStocking", -1}, {"noProductOutOfStock", 1}},
       true},

      // Imports and returns to suppliers.
      {"new import: arriving rows and quantities", "Create_Import_Order",
       R"({"importOrder": {"shopId": "S", "ImportLines": [{"productId": "p1", "quantity": 5},
                                                          {"productId": "p2", "quantity": "3"}]},
           "mapProducts": {"p1": {"noArriving": 0}, "p2": {"noArriving": 2}}})",
       {{"noQuantityArriving", 8}, {"noProductArriving", 1}, {"noProcessingImport", 1}}, true},
      {"new import line without its product fails", "Create_Import_Order",
       R"({"importOrder": {"shopId": "S", "ImportLines": [{"productId": "p1", "quantity": 5}]}})", {}, false, true},
      {"ordered import with a changed quantity", "Update_Import_Order",
       R"({"oldImportOrder": {"shopId": "S", "status": 2, "ImportLines": [{"productId": "P", "quantity": 5}]},
           "newImportOrder": {"status": 2, "ImportLines": [{"productId": "P", "quantity": 8}]},
           "mapOldProducts": {"P": {"noArriving": 5}}, "mapNewProducts": {"P": {"noArriving": 5}}})",
       {{"noQuantityArriving", 3}}, true},
      {"ordered import moved to another status", "Update_Import_Order",
       R"({"oldImportOrder": {"shopId": "S", "status": 2, "ImportLines": [{"productId": "P", "quantity": 5}]},
           "newImportOrder": {"status": 1, "ImportLines": [{"productId": "P", "quantity": 5}]},
           "mapOldProducts": {"P": {"noArriving": 5}}})",
       {{"noProductArriving", -1}, {"noQuantityArriving", -5}}, true},
      {"import becomes ordered with a product new to the way", "Update_Import_Order",
       R"({"oldImportOrder": {"shopId": "S", "status": 1},
           "newImportOrder": {"status": 2, "ImportLines": [{"productId": "Q", "quantity": 2}]},
           "mapNewProducts": {"Q": {"noArriving": null}}})",
       {{"noProductArriving", 1}, {"noQuantityArriving", 2}}, true},
      {"updated import line without its product fails", "Update_Import_Order",
       R"({"oldImportOrder": {"shopId": "S", "status": 1},
           "newImportOrder": {"status": 2, "ImportLines": [{"productId": "Q", "quantity": 2}]}})",
       {}, false, true},
      {"import prices changed", "Change_Price_Import",
       R"({"oldImport": {"shopId": "S"},
           "mapChangeProductData": {"a": {"changeMoney": 100}, "b": {"changeMoney": "-30"}, "c": 5}})",
       {{"costWareHouse", 70}}, true},
      {"import price change without data still writes", "Change_Price_Import", R"({"oldImport": {"shopId": "S"}})",
       {}, true},
      {"ordered import received", "Change_Status_Import_Order",
       R"({"shopId": "S", "oldStatus": 2, "newStatus": 1,
           "importOrder": {"netAmount": 800, "ImportLines": [{"productId": "p1", "quantity": 5},
                                                             {"productId": "p2", "quantity": 1}]},
           "mapProducts": {"p1": {"classifyId": "cA", "noArriving": 5, "noInventory": 0, "noStoreNotSale": 0,
                                  "ratioToBaseUnit": 1, "units": [1]},
                           "p2": {"classifyId": "cA", "noArriving": 3, "noInventory": 0, "ratioToBaseUnit": 3}},
           "mapDataClassifies": {"cA": {"noInventory": 5}}})",
       {{"noProcessingImport", -1}, {"noProductArriving", -1}, {"noQuantityArriving", -6},
        {"noQuantityWareHouse", 5}, {"costWareHouse", 800}, {"noProductStocking", 1}, {"noProductOutOfStock", -1}},
       true},
      {"ordered import cancelled", "Change_Status_Import_Order",
       R"({"shopId": "S", "oldStatus": 2, "newStatus": 3,
           "importOrder": {"ImportLines": [{"productId": "p1", "quantity": 5}, {"productId": "pX", "quantity": 9}]},
           "mapProducts": {"p1": {"noArriving": 8}}})",
       {{"noProcessingImport", -1}, {"noQuantityArriving", -5}}, true},
      {"completed import cancelled takes the goods back out", "Change_Status_Import_Order",
       R"({"shopId": "S", "oldStatus": 1, "newStatus": 3,
           "importOrder": {"ImportLines": [{"productId": "p1", "quantity": 5}, {"productId": "pX", "quantity": 1}]},
           "mapProducts": {"p1": {"classifyId": "cA", "noArriving": 5, "noInventory": 5, "noStoreNotSale": 0,
                                  "ratioToBaseUnit": 1, "units": [1]}},
           "mapDataClassifies": {"cA": {"noInventory": 0, "priceCost": 3}}})",
       {{"noQuantityWareHouse", -5}, {"costWareHouse", -15}, {"noProductStocking", -1}, {"noProductOutOfStock", 1}},
       true},
      {"another import status change", "Change_Status_Import_Order",
       R"({"shopId": "S", "oldStatus": 1, "newStatus": 2,
           "importOrder": {"ImportLines": [{"productId": "p1", "quantity": 5}]},
           "mapProducts": {"p1": {"noArriving": 5}}})",
       {{"noProductArriving", -1}, {"noQuantityArriving", -5}}, true},
      {"return to supplier counts each tracked variant once", "Create_Return_Import",
       std::string(R"({"returnImport": {"shopId": "S", "ImportLines": [{"productId": "p1"}, {"productId": "p2"},
                                                          {"productId": "pU"}, {"productId": "pX"}]},
           "inventoryData": {"cA": {"noInventory": 0, "priceCost": 3}},
           "mapProducts": {"p2": {"classifyId": "cA", "enableInventory": true, "noInventory": 1, "ratioToBaseUnit": 5},
                           "pU": {"classifyId": "cB", "enableInventory": false}, "p1": )") +
           kRowA5 + "}}",
       {{"noQuantityWareHouse", -5}, {"costWareHouse", -15}, {"noProductStocking", -2}, {"noProductOutOfStock", 2}},
       true},
      {"return line whose variant lacks its stock data fails", "Create_Return_Import",
       R"({"returnImport": {"shopId": "S", "ImportLines": [{"productId": "p1"}]},
           "mapProducts": {"p1": {"classifyId": "cA", "enableInventory": true}}, "inventoryData": {}})",
       {}, false, true},
      {"cancelled return to supplier brings a variant back into stock", "Cancel_Return_Import",
       R"({"returnOrder": {"shopId": "S", "ImportLines": [{"productId": "p1"}]},
           "mapProducts": {"p1": {"classifyId": "cA", "enableInventory": true, "noInventory": 1,
                                  "noStoreNotSale": 1, "ratioToBaseUnit": 1, "units": [1, 2]}},
           "inventoryData": {"cA": {"noInventory": 4, "priceCost": 3}}})",
       {{"noQuantityWareHouse", 3}, {"costWareHouse", 9}, {"noProductStocking", 2}, {"noProductOutOfStock", -2}},
       true},

      // Events without counters of their own, and names that are not events.
      {"new rent order", "Create_Rent_Order", R"({"order": {"shopId": "S"}})", {}, false},
      {"changed rent order", "Update_Rent_Order", R"({"oldOrder": {"shopId": "S"}, "newOrder": {}})", {}, false},
      {"cancelled rent order", "Process_Cancel_Rent_Order", R"({"shopId": "S", "order": {}})", {}, false},
      {"another letter case", "create_customer", R"({"customer": {"isCustomer": true, "shopId": "S"}})", {}, false},
      {"a longer name", "Import_Contacts2", R"({"shopId": "S", "numberOfNewContacts": 3})", {}, false},
      {"a shop id without a row", "Import_Contacts", R"({"shopId": "nope", "numberOfNewContacts": 3})", {}, false},
  };
  // The group update shows how changes add up. The quantity is 5 for the new row, 3 for the one
  // switched on and 1 - 4 = -3 for the last, so 5. The cost is 5 * 2 + 3 * 10 - 3 * 2 = 34. The
  // last row keeps 1 piece with 1 held back, so it leaves stock just as the row marked outOfStock
  // enters it. noProductOutOfStock therefore nets to zero and is missing from the map, while
  // noProductStocking keeps the 1 from the new row.
  return cases;
}

}  // namespace

// Calls the listener directly, without the bus and its savepoint. A failing row therefore shows
// that the listener itself wrote nothing to the shop before it gave up, not that something was
// undone afterwards.
TEST_F(ShopListener, EachEventMovesExactlyItsCounters) {
  // Collects the names for the coverage check at the end. Being a set, it counts an event with
  // many rows once.
  std::set<std::string> events;
  for (const CounterCase& c : counter_cases()) {
    SCOPED_TRACE(std::string(c.event) + ": " + c.what);
    events.insert(c.event);
    // Has to come before the first reading. The old stamp is then part of before, so the
    // comparison of whole records in the failing rows also covers updatedAt, and a stamp left by
    // the previous row can't be taken for one written by this row.
    age_shop();
    Json before = shop();
    // The session is empty on purpose: the rows only pass if the shop is found through the
    // payload. Where the id sits depends on the event, for example at the top level, in order, in
    // customer or in the first of listProducts.
    Status result = on_shop_settings_event(conn, Session{}, c.event, Json::parse(c.payload));
    Json after = shop();
    // Failing rows have a product missing from the payload, such as an export line for p1 with an
    // empty mapProducts. Code and message are both fixed here, so rewording the message means
    // changing this test.
    if (c.fails) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().code(), "INVALID_DATA");
      EXPECT_EQ(result.error().message(), "Thiếu dữ liệu sản phẩm trong payload");
      // Compares the entire record and not just the numbers, so a rewritten category list,
      // campaign list or stamp would show as well.
      EXPECT_EQ(after, before);
      // Skips the checks for successful rows. The stamps value of a failing row is therefore not
      // read.
      continue;
    }
    ASSERT_TRUE(result) << result.error().text();
    // Equality of the two maps works in both directions: an expected change that is missing and an
    // unexpected extra one both fail. In the row for a received import, p1 has 5 arriving and gets
    // 5, so nothing is left on the way, while p2 goes from 3 to 2 and stays. That gives
    // noProductArriving -1, although noQuantityArriving falls by 5 + 1 = 6.
    EXPECT_EQ(deltas(before, after), c.expected);
    // Compares two booleans: whether the old stamp has been replaced, and whether it should have
    // been. An unwanted write fails the row just like a missing one, even when no counter differs.
    EXPECT_EQ(after["updatedAt"] != kOldStamp, c.stamps);
  }
  // Every one of the listener's events is in the table (and two names that
  // are not events).
  EXPECT_EQ(events.size(), 31u + 2u);
}

// A unit ratio that is missing, zero, negative or not a number is read as 1
// where the stock state is judged and where a money amount is divided by it,
// and an amount that is not finite never reaches the counters.
TEST_F(ShopListener, BadUnitRatiosAndAmountsNeverSpoilTheCounters) {
  // One sale of a variant that starts with 2 pieces, none held back.
  struct RatioCase {
    const char* what;
    const char* ratio;  // JSON text of ratioToBaseUnit, or empty for none
    int change;
    // Whether the sale must move the variant from stocked to out of stock.
    bool goes_out;
  };
  // With the ratio read as 1, selling one leaves 2 - 1 = 1, which is still in stock, and selling
  // both leaves 0, which is not. Both outcomes are covered, so a listener that never changed the
  // stock state for a bad ratio would fail as surely as one that changed it each time.
  const RatioCase sales[] = {
      {"missing ratio, one of two sold", "", -1, false},
      {"zero ratio, one of two sold", "0", -1, false},
      {"text ratio, one of two sold", "\"x\"", -1, false},
      {"negative ratio, both sold", "-2", -2, true},
      {"zero ratio, both sold", "0", -2, true},
  };
  for (const RatioCase& c : sales) {
    SCOPED_TRACE(c.what);
    Json row = Json::parse(R"({"classifyId": "cA", "enableInventory": true, "noInventory": 2, "noStoreNotSale": 0,
                         "units": [1, 2]})");
    // An empty text leaves the key out of the row altogether, which is a different case from a
    // zero. The other texts are parsed as JSON, which is why the one for a string carries its own
    // quotes.
    if (*c.ratio) row["ratioToBaseUnit"] = Json::parse(c.ratio);
    // Status 3 on a new sale moves no order counter, so the expected map holds stock changes only.
    Json payload = Json::parse(R"({"order": {"shopId": "S", "kindOfOrder": 1, "statusOfOrder": 3}})");
    // changeMoney is left out, and the expected map accordingly has no costWareHouse.
    payload["inventoryData"] = Json{{"cA", Json{{"changeQuantity", c.change}}}};
    payload["mapProducts"] = Json{{"p1", row}};
    Json before = shop();
    ASSERT_TRUE(on_shop_settings_event(conn, Session{}, "Create_Sell_Order", payload));
    // The quantity changes by the given amount whatever the ratio is. The bad ratio only bears on
    // the stock state.
    Deltas expected{{"noQuantityWareHouse", c.change}};
    if (c.goes_out) {
      // Two and not one, because the row lists two units and each counts as a product of its own.
      expected["noProductStocking"] = -2;
      expected["noProductOutOfStock"] = 2;
    }
    EXPECT_EQ(deltas(before, shop()), expected);
  }

  Json before = shop();
  // An export whose ratio is 0. The recorded stock after it is 2 and the cost price is 3, so the
  // expected money is 2 * 3 = 6, a finite amount that a division by the ratio as given could not
  // produce. The variant has stock before and after, so no stock state moves.
  ASSERT_TRUE(on_shop_settings_event(conn, Session{}, "Create_Export_Order", Json::parse(R"({
      "exportOrder": {"shopId": "S", "ExportLines": [{"productId": "p1"}]},
      "mapProducts": {"p1": {"classifyId": "cA", "noInventory": 5, "ratioToBaseUnit": 0, "priceCost": 3,
                             "units": [1]}},
      "mapDataClassifies": {"cA": {"noInventory": 2}}})")));
  EXPECT_EQ(deltas(before, shop()), (Deltas{{"noQuantityWareHouse", 2}, {"costWareHouse", 6}}));

  before = shop();
  // An ordered import is received with a ratio of 0. The stock rises from 0 to 1 but 2 are held
  // back, so the variant stays out of stock and neither stock-state counter appears. One piece was
  // on the way and one arrives, which takes both arriving counters down by 1. The cost rises by
  // the netAmount of 10.
  ASSERT_TRUE(on_shop_settings_event(conn, Session{}, "Change_Status_Import_Order", Json::parse(R"({
      "shopId": "S", "oldStatus": 2, "newStatus": 1,
      "importOrder": {"netAmount": 10, "ImportLines": [{"productId": "p1", "quantity": 1}]},
      "mapProducts": {"p1": {"classifyId": "cA", "noInventory": 0, "noStoreNotSale": 2, "ratioToBaseUnit": 0,
                             "units": [1], "noArriving": 1}},
      "mapDataClassifies": {"cA": {"noInventory": 1}}})")));
  EXPECT_EQ(deltas(before, shop()), (Deltas{{"noProcessingImport", -1},
                                            {"noProductArriving", -1},
                                            {"noQuantityArriving", -1},
                                            {"noQuantityWareHouse", 1},
                                            {"costWareHouse", 10}}));

  before = shop();
  // "inf" and "nan" are texts that common number parsers accept, so they could get past a check
  // that only asks whether a text is a number. Neither variant has a product row, and the event
  // must succeed all the same.
  ASSERT_TRUE(on_shop_settings_event(conn, Session{}, "Create_Return_Order", Json::parse(R"({
      "shop": {"shopId": "S"}, "inventoryData": {"cA": {"changeQuantity": 0, "changeMoney": "inf"},
                                                 "cB": {"changeQuantity": "nan", "changeMoney": 4}}})")));
  Json after = shop();
  // Nothing at all is added. The money total contains an infinite part, so the finite 4 of cB is
  // dropped with it.
  EXPECT_EQ(deltas(before, after), (Deltas{}));
  // The empty map above is not enough on its own, because deltas passes over a column that is null
  // in both readings. These two checks make sure that real numbers are still stored.
  EXPECT_TRUE(after["costWareHouse"].is_number());
  EXPECT_TRUE(after["noQuantityWareHouse"].is_number());
}

TEST_F(ShopListener, BirthdayRowsFollowTheContact) {
  // Row ids tell more than the dates do. Had the listener deleted the rows and inserted the same
  // dates again, trackers would give the same list, but the ids would be expected to differ.
  auto ids = [&] {
    StoreQuery q;
    q.filters = {StoreFilter::Eq("contactId", "c1")};
    std::set<std::string> out;
    auto rows = select_rows(conn, "DayTrackers", std::move(q));
    for (const Json& r : rows.value()) out.insert(r["id"]);
    return out;
  };
  // Dates are read as day/month with an optional year. Leading zeros may be left out and spaces
  // around the whole text are accepted, but not inside it ("5/ 9"). 29/02 is accepted without a
  // year and with 2024, and refused with 2023, which is no leap year. An entry that can't be read,
  // even one that is not a text, is dropped without failing the event.
  ASSERT_TRUE(on_shop_settings_event(conn, Session{}, "Create_Customer", Json::parse(R"({
      "customer": {"isCustomer": true, "shopId": "S", "contactId": "c1",
                   "birthdays": ["05/09", "5/9/1990", "29/02", "29/02/2024", " 7/1 ", "31/12",
                                 "29/02/2023", "31/04", "00/05", "5-9", "05/09/90", "1/2/3/4", 12, "05/13",
                                 "1/2/0000", "+5/9", "/5", "5/ 9", ""]}})")));
  // Six of the entries survive. "05/09" and "5/9/1990" are the same day and month but keep a row
  // each, as do the two forms of 29 February.
  EXPECT_EQ(trackers("c1"), (std::vector<std::pair<int, int>>{{5, 9}, {5, 9}, {7, 1}, {29, 2}, {29, 2}, {31, 12}}));

  auto kept = ids();
  // Two updates that must leave the rows alone: one whose body does not mention birthdays, and one
  // whose body repeats the customer's list. The comparison is between the two lists in the
  // payload, not with the table, which holds six rows here while the payload names one date.
  const char* untouched[] = {
      R"({"customer": {"shopId": "S", "contactId": "c1", "birthdays": ["05/09"]}, "body": {"name": "An"}})",
      R"({"customer": {"shopId": "S", "contactId": "c1", "birthdays": ["05/09"]}, "body": {"birthdays": ["05/09"]}})",
  };
  for (const char* payload : untouched) {
    ASSERT_TRUE(on_shop_settings_event(conn, Session{}, "Update_Customer", Json::parse(payload)));
    EXPECT_EQ(ids(), kept) << payload;
  }

  // A changed list replaces all the rows of the contact, including those that the payload's old
  // list does not name. 30/02 is not a date, so only 1/1 remains.
  ASSERT_TRUE(on_shop_settings_event(conn, Session{}, "Update_Customer", Json::parse(R"({
      "customer": {"shopId": "S", "contactId": "c1", "birthdays": ["05/09"]},
      "body": {"birthdays": ["1/1", "30/02"]}})")));
  EXPECT_EQ(trackers("c1"), (std::vector<std::pair<int, int>>{{1, 1}}));

  // An empty list is a change too and clears the rows. It is not treated like a body without
  // birthdays.
  ASSERT_TRUE(on_shop_settings_event(conn, Session{}, "Update_Customer", Json::parse(R"({
      "customer": {"shopId": "S", "contactId": "c1", "birthdays": ["1/1"]}, "body": {"birthdays": []}})")));
  EXPECT_TRUE(trackers("c1").empty());

  // Gives c1 rows again, so that the deletion below has something to remove. The customer here has
  // no birthdays member, which must count as different from the new list.
  ASSERT_TRUE(on_shop_settings_event(conn, Session{}, "Update_Customer", Json::parse(R"({
      "customer": {"shopId": "S", "contactId": "c1"}, "body": {"birthdays": ["2/2", "3/3"]}})")));
  // This contact is neither customer nor supplier, so no counter moves for it, yet its birthday
  // still gets a row. It is also the bystander for the deletion of c1.
  ASSERT_TRUE(on_shop_settings_event(conn, Session{}, "Create_Customer", Json::parse(R"({
      "customer": {"shopId": "S", "contactId": "c2", "birthdays": ["4/4"]}})")));
  ASSERT_TRUE(on_shop_settings_event(conn, Session{}, "Delete_Customer", Json::parse(R"({
      "customer": {"isCustomer": true, "shopId": "S", "contactId": "c1"}})")));
  EXPECT_TRUE(trackers("c1").empty());
  EXPECT_EQ(trackers("c2"), (std::vector<std::pair<int, int>>{{4, 4}})) << "another contact's rows stay";
}

TEST_F(ShopListener, CampaignUseFollowsOrders) {
  // The steps build on each other: each expected map is the state after all the steps so far.
  // Adding, removing or reordering a step changes the numbers of those after it.
  struct Step {
    const char* event;
    const char* payload;
    // Lists all three campaigns each time, so a step also proves that it left the campaigns it
    // does not name alone.
    std::map<std::string, Json> uses;  // after the step
  };
  // The first sale names A twice, as promotionId and birthdayId, and counts it once, while B
  // starts its count at 1. The number 7 then finds the campaign "7" and takes it from 2 to 3.
  // Replacing 7 by "7" is no change. Replacing A by B takes A from 1 to 0 and B from 1 to 2.
  // Later, cancelling a rent order that names B as birthdayId leaves it at 2, while naming it as
  // promotionId takes it to 1.
  const Step steps[] = {
      {"Create_Sell_Order",
       R"({"order": {"shopId": "S", "kindOfOrder": 1, "statusOfOrder": 5,
                     "promotionId": "A", "birthdayId": "A", "reminderId": "B"}})",
       {{"A", 1}, {"B", 1}, {"7", 2}}},
      {"Create_Rent_Order", R"({"order": {"shopId": "S", "promotionId": 7}})", {{"A", 1}, {"B", 1}, {"7", 3}}},
      {"Update_Sell_Order",
       R"({"oldOrder": {"shopId": "S", "promotionId": 7}, "newOrder": {"statusOfOrder": 3, "promotionId": "7"}})",
       {{"A", 1}, {"B", 1}, {"7", 3}}},
      {"Update_Rent_Order", R"({"oldOrder": {"shopId": "S", "promotionId": "A"}, "newOrder": {"promotionId": "B"}})",
       {{"A", 0}, {"B", 2}, {"7", 3}}},
      {"Change_Status_Sell_Order",
       R"({"shopId": "S", "shop": {"shopId": ""}, "order": {"kindOfOrder": 1, "promotionId": "A"},
           "oldStatus": 5, "newStatus": 6})",
       {{"A", 0}, {"B", 2}, {"7", 3}}},
      {"Process_Cancel_Rent_Order", R"({"shop": {"shopId": "S"}, "order": {"birthdayId": "B"}})",
       {{"A", 0}, {"B", 2}, {"7", 3}}},
      {"Process_Cancel_Rent_Order", R"({"shop": {"shopId": "S"}, "order": {"promotionId": "B"}})",
       {{"A", 0}, {"B", 1}, {"7", 3}}},
      {"Update_Rent_Order", R"({"oldOrder": {"shopId": "S"}, "newOrder": {"promotionId": "A"}})",
       {{"A", 1}, {"B", 1}, {"7", 3}}},
      {"Split_Pre_Order", R"({"shop": {"shopId": "S"}, "order": {"shopId": "S", "promotionId": "A"}})",
       {{"A", 0}, {"B", 1}, {"7", 3}}},
  };
  // Checks the starting point, with B null and not 0. Without it, the first step could not show
  // that a missing count is begun at 1.
  EXPECT_EQ(uses(), (std::map<std::string, Json>{{"A", 0}, {"B", nullptr}, {"7", 2}}));
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.event) + " " + step.payload);
    // A failure stops the loop at once, since the later maps would make no sense without this
    // step.
    ASSERT_TRUE(on_shop_settings_event(conn, Session{}, step.event, Json::parse(step.payload)));
    EXPECT_EQ(uses(), step.uses);
  }
  Json camps = shop()["marketingCamps"];
  // The counts live inside the list of campaigns, so updating one could lose its neighbours. Entry
  // 0 must still be A with its name intact.
  EXPECT_EQ(camps[0]["campName"], "Giảm giá") << "the other fields of an entry stay";

  // The order gives up campaign A, so the count has to be changed in the shop's list, and shop X
  // has no row to hold it. This is reported as an error, unlike the table's Import_Contacts for an
  // unknown shop, which succeeds without writing.
  auto unknown = on_shop_settings_event(
      conn, Session{}, "Update_Sell_Order", Json::parse(R"({"oldOrder": {"shopId": "X", "promotionId": "A"}, "newOrder": {}})"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code(), "NOT_EXIST_SHOP");
  // The same unknown shop, but the campaign is A before and after. There is no count to move, so
  // the missing shop must not matter.
  EXPECT_TRUE(on_shop_settings_event(
      conn, Session{}, "Update_Sell_Order", Json::parse(R"({"oldOrder": {"shopId": "X", "promotionId": "A"}, "newOrder":
                                          {"promotionId": "A"}})")));
}

// The bus runs the listener in a savepoint of its own: a step that fails
// after earlier writes of the same event leaves none of them, while the
// raising handler's writes and the other listeners' stay.
TEST_F(ShopListener, AFailingStepRollsBackOnlyTheListener) {
  // Trace stands in for tables that others write to: one row for the handler that raises the event
  // and one for the second listener. Being temporary, it belongs to this connection alone.
  ASSERT_TRUE(conn.exec("CREATE TEMP TABLE Trace (who TEXT)"));
  // In SQLite, RAISE(ABORT) undoes the current statement only and keeps the earlier statements of
  // the transaction. Whatever the listener wrote before the refusal therefore stays unless the
  // savepoint is rolled back, and that is what this test is after. UPDATE OF fires when a
  // statement sets one of the named columns, so counter updates that touch neither of them, and
  // updates of productCategories alone, still pass.
  ASSERT_TRUE(conn.exec(
      "CREATE TEMP TRIGGER refuse_birthdays BEFORE INSERT ON DayTrackers WHEN NEW.contactId = 'refused' "
      "BEGIN SELECT RAISE(ABORT, 'refused birthday'); END;"
      "CREATE TEMP TRIGGER refuse_counters BEFORE UPDATE OF noUnitProduct, noSupplier ON Shops "
      "BEGIN SELECT RAISE(ABORT, 'refused counters'); END;"));
  // A birthday row for the contact of the Delete_Customer case. It must outlive the failed
  // deletion.
  ASSERT_TRUE(insert_row(conn, "DayTrackers", Json::parse(R"({"shopId": "S", "contactId": "c5", "day": 1, "month": 2})")));
  // Gives the shop a category list to lose. A leftover write from Create_Group_Product would show
  // k2 in the comparison of the records.
  ASSERT_TRUE(update_shop_row(conn, "S", Json::parse(R"({"productCategories": [{"id": "k1", "label": "Áo", "count": 1}]})")));

  // The real listener runs first and a stub follows it. The order matters: only a listener placed
  // after the failing one can show that the bus carries on.
  const EventListener table[] = {
      {"shop_settings", LISTENERS[6].run},
      {"contact", [](DbConn& c, const Session&, std::string_view, const Json&) -> Status {
         return c.exec("INSERT INTO Trace VALUES ('contact')");
       }},
  };
  struct FailingEvent {
    const char* event;
    const char* payload;
  };
  // The cases fail at different points, so between them they cover a refusal after the counters,
  // after the category list and at the counters themselves. The first names only a customer, since
  // touching noSupplier would set off the counter trigger before the birthday row is reached.
  const FailingEvent failing[] = {
      // Counters written, then the birthday row refused.
      {"Create_Customer",
       R"({"customer": {"isCustomer": true, "shopId": "S", "contactId": "refused", "birthdays": ["1/1"]}})"},
      // Category list written, then the counters refused.
      {"Create_Group_Product",
       R"({"listProducts": [{"shopId": "S"}], "productCategories": [{"id": "k2", "label": "Quần", "count": 4}]})"},
      // The counters refused: the contact's birthday rows stay.
      {"Delete_Customer", R"({"customer": {"isSupplier": true, "shopId": "S", "contactId": "c5"}})"},
  };
  Session session{"S", "owner"};
  for (const FailingEvent& f : failing) {
    SCOPED_TRACE(f.event);
    // Plays the part of the raising handler, which has already written in the same transaction
    // when it emits the event.
    ASSERT_TRUE(conn.exec("INSERT INTO Trace VALUES ('handler')"));
    Json before = shop();
    ::testing::internal::CaptureStderr();
    // The event goes through the bus this time. The listener's failure does not come back to the
    // caller here, so the captured stderr is the only place where the test can see it.
    emit_event_with(table, conn, session, f.event, Json::parse(f.payload));
    std::string err = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 tests whether the text starts with the given prefix. The rest of the
    // message, which is streamed out on failure, is left open. The check also makes sure that the
    // listener did fail, as an unchanged shop alone would not prove it.
    EXPECT_EQ(err.rfind(std::string("Listener shop_settings lỗi ở sự kiện ") + f.event + ": ", 0), 0u) << err;
    Json after = shop();
    // The whole record is compared, so a counter, a category list or a stamp left over from before
    // the refusal would show.
    EXPECT_EQ(after, before);
  }
  EXPECT_EQ(trackers("c5"), (std::vector<std::pair<int, int>>{{1, 2}}));
  EXPECT_TRUE(trackers("refused").empty());
  auto count = conn.query_int("SELECT count(*) FROM Trace");
  // Three events, each with one row from the handler and one from the second listener, make 6. Had
  // the bus stopped at the failing listener, or had its rollback reached further back than the
  // savepoint, the count would be lower.
  EXPECT_EQ(count.value().value_or(0), 6) << "the handler's and the other listener's writes stay";
}

TEST_F(ShopListener, IsTheSeventhListenerAndTakesTheShopFromThePayload) {
  // The position is fixed here because the tests reach the listener by index. If the order of
  // LISTENERS changes, this check names the cause, and the index in the rollback test has to
  // follow.
  ASSERT_EQ(LISTENERS[6].module, "shop_settings");
  Json before = shop();
  // The session belongs to a shop that has no row here, while the payload names S. The 2 new
  // contacts must be counted for S, so the payload decides and not the session.
  ASSERT_TRUE(LISTENERS[6].run(conn, Session{"another-shop", "owner"}, "Import_Contacts",
                               Json::parse(R"({"shopId": "S", "numberOfNewContacts": 2})")));
  EXPECT_EQ(deltas(before, shop()), (Deltas{{"noCustomer", 2}}));
}

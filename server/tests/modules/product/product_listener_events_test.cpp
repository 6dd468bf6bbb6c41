// The product listener, event by event: each case fires one event with a
// hand-made payload (shaped as its raiser sends it) at the listener alone and
// checks exactly which Products fields changed, and which rows were written
// with nothing new (updatedAt alone).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "listener_fixture.hpp"

using namespace mirel;
using mirel::test::ProductListenerTest;

namespace {

// One row of the tables below: the event to fire, and the exact effect it must have on the
// fixture's products. The members are pointers to string literals, which live as long as the
// program, so the static tables can keep them without copying.
struct EventCase {
  const char* what;
  const char* event;
  // JSON text, parsed for each run. The @map: and @row: marks are still plain strings when the
  // payload is handed to fire; they name the fixture products the event carries, such as A0 and A1
  // for "@map:A0,A1".
  const char* payload;
  // New values, not differences, and only for fields that really change. A cost of 100 written
  // over a cost of 100 is therefore left out, as in the case with stock given as text. "{}" means
  // that no field may change.
  const char* expected;                // {productId: {field: value}}
  // Empty by default, so a case that expects no change also demands that no row was written at
  // all. A product belongs here only when its row is rewritten with the same values and just
  // updatedAt moves.
  std::set<std::string> stamp_only{};  // rows written with no field changed
};

constexpr const char* kReceiptTime = "2026-01-02T00:00:00.000Z";

// Cases where the payload brings the stock and cost after a document, given per base unit and
// spread over the unit rows of the variant. A0 is the base unit and A1 holds 12 of it, so stock is
// divided and cost multiplied: 30 and 1000 give A1 a stock of 30 / 12 = 2.5 and a cost of 1000 *
// 12 = 12000. The base is the unit with the smallest ratio, not the first one in the map, which is
// why the first case lists A1 before A0.
const std::vector<EventCase>& stock_cases() {
  // K0 is a combo that starts at a cost of 500 and gains 14 for each 1 added to the base cost of
  // cA: from 100 to 110 it reaches 500 + 10 * 14 = 640. A change is carried from 0.1 upwards,
  // compared without rounding, so 0 to 0.1 passes and gives 501.4, while 100 to 100.1 falls just
  // short in double precision. Without both a cost after and a previous cost nothing is carried.
  // Document lines only choose the variants: A1 and A0 in one document still write cA once.
  static const std::vector<EventCase> cases = {
      {"after-values per unit, from the base product (smallest ratio)", "Create_Return_Order",
       R"({"mapProducts": "@map:A1,A0",
           "inventoryData": {"cA": {"changeQuantity": 6, "noInventoryAfter": 30, "priceCostAfter": 1000}}})",
       R"({"A0": {"noInventory": 30, "priceCost": 1000}, "A1": {"noInventory": 2.5, "priceCost": 12000}})"},
      {"stock given as text is read trimmed", "Cancel_Return_Order",
       R"({"mapProducts": "@map:A0,A1", "inventoryData": {"cA": {"noInventoryAfter": " 30 ", "priceCostAfter": 100}}})",
       R"({"A0": {"noInventory": 30}, "A1": {"noInventory": 2.5}})"},
      {"unreadable stock is left alone while the cost is written", "Process_Pickup_Rent_Order",
       R"({"mapProducts": "@map:A0,A1", "inventoryData": {"cA": {"noInventoryAfter": "abc", "priceCostAfter": 110}}})",
       R"({"A0": {"priceCost": 110}, "A1": {"priceCost": 1320}})"},
      {"a variant keeping no stock, or without a product, writes nothing", "Process_Complete_Rent_Order",
       R"({"mapProducts": "@map:N0",
           "inventoryData": {"cN": {"noInventoryAfter": 5, "priceCostAfter": 1}, "cQ": {"noInventoryAfter": 5}}})",
       "{}"},
      {"an entry without after-values only stamps the rows",
       "Delete_Export_Order",
       R"({"mapProducts": "@map:B0", "inventoryData": {"cB": {"changeQuantity": 1}}})",
       "{}",
       {"B0"}},
      {"a unit of ratio 0 reads as ratio 1: no infinite or null stock", "Create_Return_Order",
       R"({"mapProducts": "@map:Z0,Z1", "inventoryData": {"cZ": {"noInventoryAfter": 6, "priceCostAfter": 10}}})",
       R"({"Z0": {"noInventory": 6, "priceCost": 10}, "Z1": {"noInventory": 6, "priceCost": 10}})"},
      {"a cost change reaches the shop's combo through every unit row", "Create_Return_Order",
       R"({"mapProducts": "@map:A0,A1",
           "inventoryData": {"cA": {"noInventoryAfter": 24, "priceCostAfter": 110, "previousPriceCost": 100}}})",
       R"({"A0": {"priceCost": 110}, "A1": {"priceCost": 1320}, "K0": {"priceCost": 640}})"},
      {"a change of 0.05 is not carried", "Create_Return_Order",
       R"({"mapProducts": "@map:A0,A1", "inventoryData": {"cA": {"priceCostAfter": 100.05, "previousPriceCost": 100}}})",
       R"({"A0": {"priceCost": 100.05}, "A1": {"priceCost": 1200.6}})"},
      {"100 to 100.1 is just below 0.1 in double precision", "Create_Return_Order",
       R"({"mapProducts": "@map:A0,A1", "inventoryData": {"cA": {"priceCostAfter": 100.1, "previousPriceCost": 100}}})",
       R"({"A0": {"priceCost": 100.1}, "A1": {"priceCost": 1201.2}})"},
      {"0 to 0.1 is carried", "Create_Return_Order",
       R"({"mapProducts": "@map:A0,A1", "inventoryData": {"cA": {"priceCostAfter": 0.1, "previousPriceCost": 0}}})",
       R"({"A0": {"priceCost": 0.1}, "A1": {"priceCost": 1.2}, "K0": {"priceCost": 501.4}})"},
      {"a variant of one unit carries its base costs", "Create_Return_Order",
       R"({"mapProducts": "@map:B0", "inventoryData": {"cB": {"priceCostAfter": 60, "previousPriceCost": 50}}})",
       R"({"B0": {"priceCost": 60}, "K0": {"priceCost": 540}})"},
      {"no cost after: nothing carried",
       "Create_Return_Order",
       R"({"mapProducts": "@map:B0", "inventoryData": {"cB": {"previousPriceCost": 50}}})",
       "{}",
       {"B0"}},
      {"a cancelled rental whose deposit was held moved no stock", "Process_Cancel_Rent_Order",
       R"({"order": {"statusOfOrder": 2}, "mapProducts": "@map:B0", "inventoryData": {"cB": {"noInventoryAfter": 1}}})",
       "{}"},
      {"a cancelled rental that was out sets the stock", "Process_Cancel_Rent_Order",
       R"({"order": {"statusOfOrder": "4"}, "mapProducts": "@map:B0",
           "inventoryData": {"cB": {"noInventoryAfter": 1}}})",
       R"({"B0": {"noInventory": 1}})"},
      {"an export writes each variant once, from its first line", "Create_Export_Order",
       R"({"mapProducts": "@map:A1,A0,N0", "mapDataClassifies": {"cA": {"noInventory": 36}, "cN": {"noInventory": 3}},
           "exportOrder": {"ExportLines": [{"productId": "A1"}, {"productId": "A0"}, {"productId": "N0"},
                                           {"productId": "ghost"}]}})",
       R"({"A0": {"noInventory": 36}, "A1": {"noInventory": 3}, "N0": {"noInventory": 3}})"},
      {"a return to a supplier sets stock and cost of each variant once", "Create_Return_Import",
       R"({"mapProducts": "@map:A0,A1,N0", "inventoryData": {"cA": {"noInventory": 12, "priceCost": "90"}},
           "returnImport": {"ImportLines": [{"productId": "A1"}, {"productId": "A0"}, {"productId": "N0"}]}})",
       R"({"A0": {"noInventory": 12, "priceCost": 90}, "A1": {"noInventory": 1, "priceCost": 1080}})"},
      {"a cancelled return reads its document under returnOrder", "Cancel_Return_Import",
       R"({"mapProducts": "@map:A0", "inventoryData": {"cA": {"noInventory": 12}},
           "returnOrder": {"ImportLines": [{"productId": "A0"}]}})",
       R"({"A0": {"noInventory": 12}, "A1": {"noInventory": 1}})"},
      {"a cancelled return with its document under returnImport finds no lines", "Cancel_Return_Import",
       R"({"mapProducts": "@map:A0", "inventoryData": {"cA": {"noInventory": 12}},
           "returnImport": {"ImportLines": [{"productId": "A0"}]}})",
       "{}"},
  };
  // The table is a local static, built on the first call and kept until the program ends, so the
  // returned reference stays valid.
  return cases;
}

// Cases for imports, re-pricing and stock checks. In the import status pairs 2 is ordered, 1
// received and 3 cancelled. Arrivals are counted on the line's own product in the line's own unit,
// never converted to the base, unlike stock. They start at 0 here, so an edit from 10 to 7 shows
// as 7 - 10 = -3, and an edit that ends as received takes off the full 10 without adding the new
// line or touching stock.
const std::vector<EventCase>& import_cases() {
  // The full receipt traced: lines of 2 A1 and 4 A0 lower arrivals by 2 and 4. The classify data
  // gives a base stock of 52, so A1 holds 52 / 12 = 4.33, and a base cost of 105, so A1 costs
  // 1260. The import price is taken from each line as it stands, 110 and 1300, and K0 rises by 5 *
  // 14 to 570. In a stock check it is the other way round from the import price: the first line of
  // a product wins, so 36 is kept and 99 ignored.
  static const std::vector<EventCase> cases = {
      {"ordered goods count as arriving, in the line's own unit", "Create_Import_Order",
       R"({"importOrder": {"ImportLines": [{"productId": "A0", "quantity": 5}, {"productId": "B0", "quantity": "3"}]}})",
       R"({"A0": {"noArriving": 5}, "B0": {"noArriving": 3}})"},
      {"an edited ordered import moves arrivals; lines off the map are skipped", "Update_Import_Order",
       R"({"oldImportOrder": {"status": 2, "ImportLines": [{"productId": "A0", "quantity": 10}]},
           "newImportOrder": {"status": 2, "ImportLines": [{"productId": "A0", "quantity": 7},
                                                           {"productId": "B0", "quantity": 2}]},
           "mapOldProducts": "@map:A0", "mapNewProducts": "@map:A0"})",
       R"({"A0": {"noArriving": -3}})"},
      {"an import edited into received only takes the old lines off", "Update_Import_Order",
       R"({"oldImportOrder": {"status": 2, "ImportLines": [{"productId": "A0", "quantity": 10}]},
           "newImportOrder": {"status": 1, "ImportLines": [{"productId": "A0", "quantity": 10}]},
           "mapOldProducts": "@map:A0", "mapNewProducts": "@map:A0"})",
       R"({"A0": {"noArriving": -10}})"},
      {"receipt: arrivals off, stock, cost, import price per unit, time; cost carried", "Change_Status_Import_Order",
       R"({"oldStatus": "2", "newStatus": "1", "time": "2026-01-02T00:00:00.000Z", "mapProducts": "@map:A0,A1,B0",
           "importOrder": {"ImportLines": [{"productId": "A1", "quantity": 2, "priceCost": 1300},
                                           {"productId": "A0", "quantity": 4, "priceCost": 110}]},
           "mapDataClassifies": {"cA": {"noInventory": 52, "priceCost": 105, "previousPriceCost": 100}}})",
       R"({"A0": {"noArriving": -4, "noInventory": 52, "priceCost": 105, "priceImport": 110,
                  "lastUpdatedAt": "2026-01-02T00:00:00.000Z"},
           "A1": {"noArriving": -2, "noInventory": 4.333333333333333, "priceCost": 1260, "priceImport": 1300,
                  "lastUpdatedAt": "2026-01-02T00:00:00.000Z"},
           "K0": {"priceCost": 570}})"},
      {"receipt of a variant without classify data; the later line's price wins", "Change_Status_Import_Order",
       R"({"oldStatus": 2, "newStatus": 1, "time": "2026-01-02T00:00:00.000Z", "mapProducts": "@map:B0",
           "importOrder": {"ImportLines": [{"productId": "B0", "quantity": 1, "priceCost": 55},
                                           {"productId": "B0", "quantity": 2, "priceCost": 56},
                                           {"productId": "ghost", "quantity": 3}]},
           "mapDataClassifies": {}})",
       R"({"B0": {"noArriving": -3, "priceImport": 56, "lastUpdatedAt": "2026-01-02T00:00:00.000Z"}})"},
      {"a received import cancelled sets stock and cost back", "Change_Status_Import_Order",
       R"({"oldStatus": 1, "newStatus": 3, "mapProducts": "@map:A0,B0",
           "importOrder": {"ImportLines": [{"productId": "A0", "quantity": 4}, {"productId": "B0", "quantity": 1}]},
           "mapDataClassifies": {"cA": {"noInventory": 12, "priceCost": 90}}})",
       R"({"A0": {"noInventory": 12, "priceCost": 90}, "A1": {"noInventory": 1, "priceCost": 1080}})"},
      {"an ordered import cancelled only lowers arrivals", "Change_Status_Import_Order",
       R"({"oldStatus": 2, "newStatus": 3, "mapProducts": "@map:A0",
           "importOrder": {"ImportLines": [{"productId": "A0", "quantity": 4}, {"productId": "ghost", "quantity": 1}]},
           "mapDataClassifies": {"cA": {"noInventory": 1}}})",
       R"({"A0": {"noArriving": -4}})"},
      {"other status pairs write nothing", "Change_Status_Import_Order",
       R"({"oldStatus": 1, "newStatus": 2, "mapProducts": "@map:A0",
           "importOrder": {"ImportLines": [{"productId": "A0", "quantity": 4}]},
           "mapDataClassifies": {"cA": {"noInventory": 1}}})",
       "{}"},
      {"a status change undoes the goods debts it deleted", "Change_Status_Import_Order",
       R"({"oldStatus": 3, "newStatus": 3,
           "deletedDebtGoods": [{"debtGoods": {"accessToWareHouse": true, "type": 2, "amount": 12}, "product": "@row:A0"}]})",
       R"({"A0": {"noInventory": 36}, "A1": {"noInventory": 3}})"},
      {"a re-priced import sets the new cost of variants whose money changed", "Change_Price_Import",
       R"({"mapProducts": "@map:A0,A1,B0,N0",
           "mapChangeProductData": {"cA": {"changeMoney": 1500, "newPriceCost": 2000},
                                    "cB": {"changeMoney": 0, "newPriceCost": 1},
                                    "cN": {"changeMoney": "x", "newPriceCost": 1}}})",
       R"({"A0": {"priceCost": 2000}, "A1": {"priceCost": 24000}})"},
      {"a completed stock check sets the counted base stock",
       "Create_Check_Inventory",
       R"({"checkInventory": {"status": 1, "lines": [{"productId": "A0", "quantity": 36},
                                                     {"productId": "B0", "quantity": "x"},
                                                     {"productId": "A0", "quantity": 99}]},
           "mapProducts": "@map:A1,A0,B0,N0"})",
       R"({"A0": {"noInventory": 36}, "A1": {"noInventory": 3}})",
       {"B0"}},
      {"a stock check still in progress writes nothing", "Create_Check_Inventory",
       R"({"checkInventory": {"status": 2, "lines": [{"productId": "A0", "quantity": 36}]}, "mapProducts": "@map:A0"})",
       "{}"},
      {"a stock check line on a unit other than the base is not matched", "Create_Check_Inventory",
       R"({"checkInventory": {"status": 1, "lines": [{"productId": "A1", "quantity": 5}]}, "mapProducts": "@map:A0,A1"})",
       "{}"},
  };
  // A re-priced variant is written only when its changeMoney is a number other than 0, which is
  // why cB and cN stay untouched although they bring a new cost. A counted quantity that cannot be
  // read leaves the stock as it was but still stamps the row of B0.
  return cases;
}

// Cases for goods owed either way. Here the payload brings a quantity to move, not a final stock,
// and the quantity is in the unit of the product named. Five A1 are 5 * 12 = 60 base units, so
// from a stock of 24 the base goes to 24 - 60 = -36 and A1 to -36 / 12 = -3: stock may go below 0
// and is not held at it.
const std::vector<EventCase>& debt_goods_cases() {
  // The direction depends on both event and type. Creating type 2 takes goods out and type 1
  // brings them in; deleting type 2 brings them back, and deleting another type takes them out. A
  // cancelled pay takes out for 22 and puts back for 11, with 22.5 cut to 22. A multi-recall
  // brings in for 22 and takes out for 2, and its cancel turns 22 round again; note that the
  // cancel reads its items under debtGoods, not at the top of the payload.
  static const std::vector<EventCase> cases = {
      {"goods owed by the contact leave stock, in the product's own unit", "Create_DebtGoods",
       R"({"debtGoods": {"accessToWareHouse": true, "type": 2, "amount": 5}, "product": "@row:A1"})",
       R"({"A0": {"noInventory": -36}, "A1": {"noInventory": -3}})"},
      {"goods owed to the contact come into stock", "Create_DebtGoods",
       R"({"debtGoods": {"accessToWareHouse": 1, "type": 1, "amount": 12}, "product": "@row:A0"})",
       R"({"A0": {"noInventory": 36}, "A1": {"noInventory": 3}})"},
      {"an entry outside the warehouse moves nothing", "Create_DebtGoods",
       R"({"debtGoods": {"accessToWareHouse": false, "type": 2, "amount": 5}, "product": "@row:A0"})", "{}"},
      {"a product keeping no stock moves nothing", "Delete_DebtGoods",
       R"({"debtGoods": {"accessToWareHouse": true, "type": 2, "amount": 5}, "product": "@row:N0"})", "{}"},
      {"deleting goods owed by the contact brings them back", "Delete_DebtGoods",
       R"({"debtGoods": {"accessToWareHouse": true, "type": 2, "amount": 12}, "product": "@row:A0"})",
       R"({"A0": {"noInventory": 36}, "A1": {"noInventory": 3}})"},
      {"deleting any other entry takes its goods out", "Delete_DebtGoods",
       R"({"debtGoods": {"accessToWareHouse": true, "type": "22", "amount": 12}, "product": "@row:A0"})",
       R"({"A0": {"noInventory": 12}, "A1": {"noInventory": 1}})"},
      {"a cancelled give-back (type 22.5 reads 22) takes stock out", "Cancel_Pay_DebtGoods_Data",
       R"({"type": 22.5, "amount": 12, "product": "@row:A0"})",
       R"({"A0": {"noInventory": 12}, "A1": {"noInventory": 1}})"},
      {"a cancelled pay of type 11 puts stock back", "Cancel_Pay_DebtGoods_Data",
       R"({"type": 11, "amount": 12, "product": "@row:A0"})",
       R"({"A0": {"noInventory": 36}, "A1": {"noInventory": 3}})"},
      {"a multi-recall of type 22 brings goods in; unknown or untracked items skipped", "Pay_DebtGoods_MultiRecall",
       R"({"type": 22, "mapProducts": "@map:A0,B0,N0",
           "recallItems": [{"productId": "A0", "itemQuantity": 12}, {"productId": "N0", "itemQuantity": 1},
                           {"productId": "ghost", "itemQuantity": 1}, {"productId": "B0", "itemQuantity": 2}]})",
       R"({"A0": {"noInventory": 36}, "A1": {"noInventory": 3}, "B0": {"noInventory": 12}})"},
      {"a multi-recall of another type takes goods out", "Pay_DebtGoods_MultiRecall",
       R"({"type": 2, "mapProducts": "@map:A0", "recallItems": [{"productId": "A0", "itemQuantity": 12}]})",
       R"({"A0": {"noInventory": 12}, "A1": {"noInventory": 1}})"},
      {"a cancelled multi-recall of type 22 takes its goods out again", "Cancel_Pay_DebtGoods_MultiRecall_Data",
       R"({"type": 22, "mapProducts": "@map:A0",
           "debtGoods": {"recallItems": [{"productId": "A0", "itemQuantity": 12}]}})",
       R"({"A0": {"noInventory": 12}, "A1": {"noInventory": 1}})"},
      {"a quantity of 0 still stamps the variant's rows",
       "Cancel_Pay_DebtGoods_Data",
       R"({"type": 11, "amount": 0, "product": "@row:B0"})",
       "{}",
       {"B0"}},
  };
  // A move of 0 is not skipped: the row is written with its old stock, so B0 is expected as
  // stamped only.
  return cases;
}

// Cases for sales. The status picks the counter: 2 reserves, 4 is delivering, 5 is sold, and 1
// counts nowhere; 5.9 is cut to 5. A status change takes the quantity off the old counter and adds
// it to the new one, so 2 to 4 gives -2 reserved and +2 delivering. Counters belong to the line's
// product in its own unit, with lines of one product summed (2 + 3 = 5), while stock is written to
// all units of the variant: 22 gives A1 22 / 12 = 1.83.
const std::vector<EventCase>& sell_order_cases() {
  // Edits write the net of new less old: A0 goes from 6 to 4 for -2, the dropped B0 line gives -1,
  // and a net of 0 does not even stamp the row. Without changed lines in changedData nothing is
  // written. For the stock of a received sale, a negative changeQuantity looks its products up in
  // the new map and a positive one in the old map. That is why cA falls to 21, while cB writes
  // nothing: B0 is only in the new map.
  static const std::vector<EventCase> cases = {
      {"a sale awaiting confirmation counts nowhere", "Create_Sell_Order",
       R"({"order": {"statusOfOrder": 1, "SellLines": [{"productId": "A0", "quantity": 2}]}})", "{}"},
      {"a confirmed sale reserves each line", "Create_Sell_Order",
       R"({"order": {"statusOfOrder": 2, "SellLines": [{"productId": "A0", "quantity": 2},
                                                        {"productId": "A0", "quantity": 3}]}})",
       R"({"A0": {"noReservation": 5}})"},
      {"a delivering sale counts and moves stock", "Create_Sell_Order",
       R"({"order": {"statusOfOrder": 4, "SellLines": [{"productId": "B0", "quantity": 1}]}, "mapProducts": "@map:B0",
           "inventoryData": {"cB": {"changeQuantity": -1, "noInventoryAfter": 9}}})",
       R"({"B0": {"noDelivering": 1, "noInventory": 9}})"},
      {"a received sale counts as sold and moves stock", "Create_Sell_Order",
       R"({"order": {"statusOfOrder": 5.9, "SellLines": [{"productId": "A0", "quantity": 2}]},
           "mapProducts": "@map:A0,A1", "inventoryData": {"cA": {"noInventoryAfter": 22}}})",
       R"({"A0": {"noSold": 2, "noInventory": 22}, "A1": {"noInventory": 1.8333333333333333}})"},
      {"a payload that is no object writes nothing", "Create_Sell_Order", "[1, 2]", "{}"},
      {"an edit nets old and new lines per product", "Update_Sell_Order",
       R"({"oldOrder": {"statusOfOrder": 2, "SellLines": [{"productId": "A0", "quantity": 6},
                                                           {"productId": "B0", "quantity": 1}]},
           "newOrder": {"statusOfOrder": 2, "SellLines": [{"productId": "A0", "quantity": 4}]},
           "changedData": {"SellLines": [{}]}})",
       R"({"A0": {"noReservation": -2}, "B0": {"noReservation": -1}})"},
      {"an edit keeping each product's total writes no row", "Update_Sell_Order",
       R"({"oldOrder": {"statusOfOrder": 2, "SellLines": [{"productId": "A0", "quantity": 3}]},
           "newOrder": {"statusOfOrder": 2, "SellLines": [{"productId": "A0", "quantity": 1},
                                                           {"productId": "A0", "quantity": 2}]},
           "changedData": {"SellLines": [{}]}})",
       "{}"},
      {"a received sale edited with no stock change writes nothing", "Update_Sell_Order",
       R"({"oldOrder": {"statusOfOrder": 5, "SellLines": [{"productId": "A0", "quantity": 3}]},
           "newOrder": {"statusOfOrder": 5, "SellLines": [{"productId": "A0", "quantity": 4}]},
           "changedData": {"SellLines": [{}]}, "inventoryData": {"cA": {"changeQuantity": 0}}})",
       "{}"},
      {"a delivering sale edited without changed lines writes nothing", "Update_Sell_Order",
       R"({"oldOrder": {"statusOfOrder": 4, "SellLines": [{"productId": "A0", "quantity": 3}]},
           "newOrder": {"statusOfOrder": 4, "SellLines": [{"productId": "A0", "quantity": 4}]},
           "mapNewProducts": "@map:A0", "inventoryData": {"cA": {"changeQuantity": -1, "noInventoryAfter": 20}}})",
       "{}"},
      {"a received sale edited: stock from the products after (fall) or before (rise)", "Update_Sell_Order",
       R"({"oldOrder": {"statusOfOrder": 5, "SellLines": [{"productId": "A0", "quantity": 2}]},
           "newOrder": {"statusOfOrder": 5, "SellLines": [{"productId": "A0", "quantity": 5}]},
           "changedData": {"SellLines": [{}]}, "mapOldProducts": "@map:A0", "mapNewProducts": "@map:A0,B0",
           "inventoryData": {"cA": {"changeQuantity": -3, "noInventoryAfter": 21},
                             "cB": {"changeQuantity": 3, "noInventoryAfter": 13}}})",
       R"({"A0": {"noSold": 3, "noInventory": 21}, "A1": {"noInventory": 1.75}})"},
      {"1 to 2 reserves", "Change_Status_Sell_Order",
       R"({"oldStatus": 1, "newStatus": 2, "order": {"SellLines": [{"productId": "A0", "quantity": 2}]}})",
       R"({"A0": {"noReservation": 2}})"},
      {"2 to 4 moves reserved to delivering, then the stock", "Change_Status_Sell_Order",
       R"({"oldStatus": 2, "newStatus": 4, "order": {"SellLines": [{"productId": "A0", "quantity": 2}]},
           "mapProducts": "@map:A0,A1", "inventoryData": {"cA": {"noInventoryAfter": 22}}})",
       R"({"A0": {"noReservation": -2, "noDelivering": 2, "noInventory": 22}, "A1": {"noInventory": 1.8333333333333333}})"},
      {"2 to 6 frees the reservation", "Change_Status_Sell_Order",
       R"({"oldStatus": 2, "newStatus": 6, "order": {"SellLines": [{"productId": "A0", "quantity": 2}]}})",
       R"({"A0": {"noReservation": -2}})"},
      {"4 to 5 moves delivering to sold", "Change_Status_Sell_Order",
       R"({"oldStatus": 4, "newStatus": 5, "order": {"SellLines": [{"productId": "A0", "quantity": 2}]}})",
       R"({"A0": {"noDelivering": -2, "noSold": 2}})"},
      {"4 to 6 lowers delivering only for lines of mapped products", "Change_Status_Sell_Order",
       R"({"oldStatus": 4, "newStatus": 6, "mapProducts": "@map:A0,A1",
           "order": {"SellLines": [{"productId": "A0", "quantity": 2}, {"productId": "B0", "quantity": 1}]},
           "inventoryData": {"cA": {"noInventoryAfter": 26}}})",
       R"({"A0": {"noDelivering": -2, "noInventory": 26}, "A1": {"noInventory": 2.1666666666666665}})"},
      {"5 to 6 lowers sold only for lines of mapped products", "Change_Status_Sell_Order",
       R"({"oldStatus": 5, "newStatus": 6, "mapProducts": "@map:A0,A1",
           "order": {"SellLines": [{"productId": "A0", "quantity": 2}, {"productId": "B0", "quantity": 1}]},
           "inventoryData": {"cA": {"noInventoryAfter": 26}}})",
       R"({"A0": {"noSold": -2, "noInventory": 26}, "A1": {"noInventory": 2.1666666666666665}})"},
      {"1 to 3 moves no counter but undoes cancelled goods-debt pays", "Change_Status_Sell_Order",
       R"({"oldStatus": 1, "newStatus": 3, "order": {"SellLines": [{"productId": "A0", "quantity": 2}]},
           "canceledDebtGoodsPays": [{"product": "@row:B0", "type": 11, "amount": 2}]})",
       R"({"B0": {"noInventory": 12}})"},
  };
  // When a sale leaves status 4 or 5 for 6, the counter falls only for products in mapProducts, so
  // the B0 line in those cases changes nothing. Undone goods-debt pays move stock even when the
  // status pair touches no counter: B0 goes from 10 to 10 + 2 = 12.
  return cases;
}

// Cases for removed categories and labels, and for names that must be ignored. Removing the main
// category empties the whole list of B0 as well as its categoryId, so no secondary category is
// promoted.
const std::vector<EventCase>& reference_cases() {
  // A removal needs an id: a missing or null one must not be taken as a match for products that
  // have no category or label. The shop comes from the payload when it is text, so T touches
  // nothing here, and falls back to the session's shop otherwise, as with the number 5. Event
  // names are matched with their letter case, so create_sell_order does nothing even with a
  // payload that would reserve goods under the proper name.
  static const std::vector<EventCase> cases = {
      {"a removed main category clears the whole list; other products keep theirs", "Remove_Category_Product",
       R"({"shopId": "S", "id": "cat1"})", R"({"B0": {"categoryId": null, "categories": []}})"},
      {"a category removal without an id changes nothing", "Remove_Category_Product", R"({"shopId": "S"})", "{}"},
      {"a category removal with a null id changes nothing", "Remove_Category_Product", R"({"shopId": "S", "id": null})",
       "{}"},
      {"a label removal whose shopId is no text uses the session's shop", "Remove_Label_Product",
       R"({"shopId": 5, "id": "l1"})", R"({"B0": {"labelId": null}})"},
      {"a label removal of another shop changes nothing here", "Remove_Label_Product", R"({"shopId": "T", "id": "l1"})",
       "{}"},
      {"a label removal without an id changes nothing", "Remove_Label_Product", R"({"shopId": "S"})", "{}"},
      {"an event with no work here", "Create_Rent_Order",
       R"({"order": {"statusOfOrder": 2, "SellLines": [{"productId": "A0", "quantity": 2}]}})", "{}"},
      {"a handled name in other letter case", "create_sell_order",
       R"({"order": {"statusOfOrder": 2, "SellLines": [{"productId": "A0", "quantity": 2}]}})", "{}"},
  };
  return cases;
}

// Adds the table runner to the listener fixture. The runner is protected because TEST_F makes each
// test a subclass, which can then call it directly.
class ProductEvents : public ProductListenerTest {
 protected:
  // Runs the cases one after another on the same connection. The ASSERT macros return from this
  // function when they fail, so the remaining cases of the table are then not run; they also
  // require the void return type.
  void run_cases(const std::vector<EventCase>& cases) {
    for (const EventCase& c : cases) {
      // Adds the event and the description to each failure reported inside this turn of the loop,
      // since all cases fail at the same source lines.
      SCOPED_TRACE(std::string(c.event) + ": " + c.what);
      // Opened before anything is read or fired, so that each case starts from the fixture's rows.
      // Without it the stock of 36 left by one case would be the starting stock of the next, and
      // the expected numbers would no longer hold.
      auto savepoint = conn.exec("SAVEPOINT one_case");
      ASSERT_TRUE(savepoint);
      // Must be read before the event is fired, as the check works on the difference between the
      // two readings.
      const std::vector<Json> before = all_products();
      // A typing error in a payload makes the parse throw, which fails the test instead of passing
      // as an event without effect.
      fire(c.event, Json::parse(c.payload));
      // Reads the products again after the event, and has to come before the rollback below, which
      // takes the changes away.
      expect_changes(changes_between(before, all_products()), Json::parse(c.expected), c.stamp_only);
      // In SQLite, ROLLBACK TO undoes the changes but leaves the savepoint open. RELEASE then
      // closes it; otherwise each case would nest one level deeper inside the last.
      ASSERT_TRUE(conn.exec("ROLLBACK TO one_case; RELEASE one_case"));
    }
  }
};

// Googletest builds a new fixture object for each TEST_F, so the five groups share no state
// through the fixture and a group can be run by itself.
TEST_F(ProductEvents, StockAfterDocumentsReturnsRentalsExports) { run_cases(stock_cases()); }
TEST_F(ProductEvents, ImportsStockChecksAndPriceChanges) { run_cases(import_cases()); }
TEST_F(ProductEvents, GoodsDebtsAndRecalls) { run_cases(debt_goods_cases()); }
TEST_F(ProductEvents, SellOrderCounters) { run_cases(sell_order_cases()); }
// Six of the eight cases here expect no write at all, so they depend on the empty stamp_only set
// as much as on the empty change list.
TEST_F(ProductEvents, CategoryAndLabelRemovalAndIgnoredNames) { run_cases(reference_cases()); }

}  // namespace

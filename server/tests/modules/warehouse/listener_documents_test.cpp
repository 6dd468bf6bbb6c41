// The warehouse listener over the events of sales, returns, export vouchers,
// imports and stock checks: each event with a hand-made payload leaves the
// vouchers its kind gives (type, action, note, totals and lines), odd or
// missing payload values leave lines out, and a failing second voucher
// takes the first one with it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modules/mod/event_bus.hpp"
#include "modules/warehouse/listener.hpp"
#include "warehouse_fixture.hpp"

using namespace mirel;
using mirel::test::ExpectedLine;
using mirel::test::ExpectedVoucher;
using mirel::test::WarehouseDb;

namespace {

// Marks an expected number that a line does not have. It is needed where a cost change meets zero
// stock: -300 spread over 0 units gives no cost per unit. NaN is unequal even to itself, so it
// cannot be checked with a plain ==.
const double kNull = std::numeric_limits<double>::quiet_NaN();

// P1 (classify C1, base) and P1B (a box of 12 of C1) keep stock; P2 (C2)
// does not; P3 (C3) keeps stock, P3B is its pack of 6.
const char* kProducts = R"({
  "P1": {"productId": "P1", "classifyId": "C1", "ratioToBaseUnit": 1, "enableInventory": true, "priceCost": 1000,
         "noInventory": 10, "productName": "Áo"},
  "P1B": {"productId": "P1B", "classifyId": "C1", "ratioToBaseUnit": 12, "enableInventory": true, "priceCost": 12000},
  "P2": {"productId": "P2", "classifyId": "C2", "ratioToBaseUnit": 1, "enableInventory": false},
  "P3": {"productId": "P3", "classifyId": "C3", "ratioToBaseUnit": 1, "enableInventory": true, "priceCost": 200,
         "noInventory": 0},
  "P3B": {"productId": "P3B", "classifyId": "C3", "ratioToBaseUnit": 6, "enableInventory": true}
})";

// Ingredient quantities are per unit of what holds them. Selling 2 of P1 uses 2 x 0.5 = 1 of P3,
// and that 1 of P3 uses 1 x 3 = 3 of P1. The quantities add up to 2 + 1 + 3 = 6 and the value to
// 2000 + 200 + 3000 = 5200. P2 keeps no stock and leaves no line.
const char* kSale = R"({"orderId": "O1", "orderCode": "DH1", "shopId": "S", "statusOfOrder": 5, "employeeId": "E",
  "time": "2025-03-01T08:00:00.000Z", "Contact": {"contactId": "K", "fullName": "Lan"},
  "SellLines": [
    {"productId": "P1", "quantity": 2, "classifyId": "C1", "ratioToBaseUnit": 1, "priceCost": 1000,
     "ingredientsMap": {"P3": {"quantity": 0.5, "classifyId": "C3", "ratioToBaseUnit": 1, "priceCost": 200,
       "ingredients": {"P1": {"quantity": 3, "classifyId": "C1", "ratioToBaseUnit": 1, "priceCost": 1000}}}}},
    {"productId": "P2", "quantity": 1, "classifyId": "C2", "ratioToBaseUnit": 1, "priceCost": 50}]})";

// One event with its payload and the vouchers it must leave, in the order they are written. An
// empty list means the event must write nothing.
struct DocumentCase {
  const char* name;
  std::string_view event;
  Json payload;
  std::vector<ExpectedVoucher> vouchers;
};

// Adds the product map to a payload taken by value, so a case can pass a temporary and no case
// changes another's data.
Json with_products(Json payload) {
  payload["mapProducts"] = Json::parse(kProducts);
  return payload;
}

// The stock state after the sale is given per classify, not per product. Both P1 lines of a sale
// therefore expect the same stock, 45, whether the goods were sold directly or used as an
// ingredient.
Json sale_payload(Json extra) {
  Json payload = with_products(std::move(extra));
  payload["inventoryData"] = {{"C1", {{"priceCostAfter", 1000}, {"noInventoryAfter", 45}}},
                              {"C3", {{"priceCostAfter", 200}, {"noInventoryAfter", 9}}}};
  return payload;
}

// Builds the whole table afresh on each call, with the shared payload parts first. Each voucher
// reads type (1 in, 0 out), action, note, source name, number of products, value, quantity and
// lines. A line reads product, quantity, cost, cost after, value, stock after and action.
std::vector<DocumentCase> cases() {
  Json sale = Json::parse(kSale);
  // Status 3 is the rejected sale: the payload is otherwise that of a normal sale, so the status
  // alone must keep the voucher from being written.
  Json sale3 = sale;
  sale3["statusOfOrder"] = 3;
  // This order goes from status 2 to 4 with the statuses sent as the texts "2" and "4.9". The
  // voucher is expected all the same, so numeric texts must be read as numbers, fraction included.
  Json pre_order = sale;
  pre_order["statusOfOrder"] = 2;
  // The first line carries action 2, the goods sold, and the ingredient lines carry 21. Product P1
  // appears once under each, and the two are not merged.
  const std::vector<ExpectedLine> sold{
      {"P1", 2, 1000, 1000, 2000, 45, 2}, {"P3", 1, 200, 200, 200, 9, 21}, {"P1", 3, 1000, 1000, 3000, 45, 21}};
  std::vector<ExpectedLine> back = sold;
  // Cancelling brings back the same quantities and values with the actions turned round: 2 becomes
  // 4 and 21 becomes 41.
  for (auto& l : back) l.action = l.action == 2 ? 4 : 41;

  // The sign of changeQuantity picks the voucher: +5 of C1 comes back in, -12 of C3 goes out, and
  // 0 leaves no line. Vouchers and lines hold the amounts without sign, so -60000 is expected as
  // 60000 at a cost of 60000 / 12 = 5000.
  const Json edit_changes = {
      {"C1",
       {{"changeQuantity", 5},
        {"changeMoney", 5000},
        {"priceCostInSellOrder", 1000},
        {"priceCostAfter", 1000},
        {"noInventoryAfter", 55}}},
      {"C2", {{"changeQuantity", 0}}},
      {"C3", {{"changeQuantity", -12}, {"changeMoney", -60000}, {"priceCostAfter", 5000}, {"noInventoryAfter", 30}}}};
  Json old_order = sale;
  old_order["statusOfOrder"] = 4;
  // The return case pairs this order with a product map that holds just the box P1B, yet expects a
  // line of 24 for P1. The base product has to be found through the products SetUp adds. A null
  // changeQuantity, as for C2, leaves no line.
  const Json return_order = {{"orderId", "R1"},   {"orderCode", "TH1"}, {"shopId", "S"},
                             {"employeeId", "E"}, {"contactId", "K"},   {"time", "2025-03-02T08:00:00.000Z"}};
  // The voucher takes its totals from the order, 2 products, 10000 and 11 pieces, though just P1
  // gets a line, P2 keeping no stock. The cost on the line is 9000 / 10 = 900, while the cost and
  // stock after it come from the classifies.
  const Json import_order = Json::parse(R"({"orderId": "I1", "warehouseCode": "NH1", "contactId": "K",
    "trackingTime": {"1": "2025-03-03T00:00:00.000Z", "3": "2025-03-04T00:00:00.000Z"},
    "ImportLines": [{"productId": "P1", "quantity": 10, "netAmount": 9000}, {"productId": "P2", "quantity": 1}],
    "noProduct": 2, "netAmount": 10000, "noQuantity": 11})");
  const Json classifies = {{"C1", {{"priceCost", 950}, {"noInventory", 60}}}};
  // The cost on the line is its own value over its quantity, 200 / 4 = 50. The voucher totals of
  // 205 and 5 still include P2, which gets no line.
  const Json returned = {{"orderId", "RI1"},
                         {"warehouseCode", "THN-ABCDEF"},
                         {"shopId", "S"},
                         {"contactId", "K"},
                         {"ImportLines", Json::parse(R"([{"productId": "P1", "quantity": 4, "netAmount": 200},
                                                           {"productId": "P2", "quantity": 1, "netAmount": 5}])")},
                         {"noProduct", 2},
                         {"netAmount", 205},
                         {"noQuantity", 5}};
  // The cost after is set far from the 50 of the line, so that a mix-up of the two would show.
  const Json stock_info = {{"C1", {{"priceCost", 2}, {"noInventory", 120}}}};
  // The 2 boxes become 24 of P1 at 12000 / 12 = 1000. On creation the voucher keeps the order's
  // value of 7000 and counts the unknown product: 2 products, 2 + 3 = 5 pieces. On deletion the
  // totals cover the known line alone: 1 product, 24000 and 2 pieces, still counted in boxes.
  const Json export_order = Json::parse(R"({"orderId": "X1", "warehouseCode": "PX1", "shopId": "S",
    "note": "Xuất dùng nội bộ", "netAmount": 7000, "ExportLines": [{"productId": "P1B", "quantity": 2,
    "priceCost": 12000, "netAmount": 24000}, {"productId": "gone", "quantity": 3}]})");

  // In the completed stock check P1 is counted 12 against 10, so 2 x 1000 comes in, and P3 is
  // counted 3 against 5, so 2 x 200 goes out. The line that matches, 5 against 5, and the one
  // whose stock is the text "x" leave nothing. The incoming voucher is written first, and the test
  // with the refusing trigger relies on that. The last two cases show that event names must match
  // in case and that creating an import writes no voucher.
  return {
      {"sale out",
       "Create_Sell_Order",
       sale_payload({{"order", sale}, {"customer", sale["Contact"]}}),
       {{0, 2, "Đơn hàng DH1", "Sell_Order", 2, 5200, 6, sold}}},
      {"rejected sale", "Create_Sell_Order", sale_payload({{"order", sale3}}), {}},
      {"edit",
       "Update_Sell_Order",
       {{"oldOrder", old_order},
        {"newOrder", sale},
        {"time", "T"},
        {"inventoryData", edit_changes},
        {"mapOldProducts", Json::parse(kProducts)},
        {"mapNewProducts", {{"P3B", Json::parse(kProducts)["P3B"]}}}},
       {{1,
         11,
         "Nhập lại kho khi chỉnh sửa đơn bán DH1",
         "Sell_Order",
         1,
         5000,
         5,
         {{"P1", 5, 1000, 1000, 5000, 55, 11}}},
        {0,
         11,
         "Xuất kho khi chỉnh sửa đơn bán DH1",
         "Sell_Order",
         1,
         60000,
         12,
         {{"P3", 12, 5000, 5000, 60000, 30, 12}}}}},
      {"cancel of a completed sale",
       "Change_Status_Sell_Order",
       sale_payload({{"oldStatus", 5}, {"newStatus", 6}, {"order", sale}, {"shopId", "S"}}),
       {{1, 4, "Hủy đơn hàng DH1", "Sell_Order", 2, 5200, 6, back}}},
      {"pre-order delivered, statuses as texts",
       "Change_Status_Sell_Order",
       sale_payload({{"oldStatus", "2"}, {"newStatus", "4.9"}, {"order", pre_order}, {"time", "T2"}}),
       {{0, 2, "Đơn hàng DH1", "Sell_Order", 2, 5200, 6, sold}}},
      {"rejected order cancelled: only the goods-debt undo",
       "Change_Status_Sell_Order",
       with_products({{"oldStatus", 3},
                      {"newStatus", 6},
                      {"order", sale},
                      {"canceledDebtGoodsPays", Json::array({{{"product", Json::parse(kProducts)["P1"]},
                                                              {"customer", {{"fullName", "Lan"}}},
                                                              {"type", 22},
                                                              {"amount", 2},
                                                              {"shopId", "S"}}})}}),
       {{0, 64, "Xuất kho Lan hủy trả nợ hàng hóa", nullptr, 1, 2000, 2, {{"P1", 2, 1000, 1000, 2000, 8, 64}}}}},
      {"return in, folded from boxes",
       "Create_Return_Order",
       {{"returnOrder", return_order},
        {"shop", {{"shopId", "S"}}},
        {"mapProducts", {{"P1B", Json::parse(kProducts)["P1B"]}}},
        {"inventoryData",
         {{"C1",
           {{"changeQuantity", 24},
            {"changeMoney", 240000},
            {"priceCostWareHouse", 10000},
            {"priceCostAfter", 10500},
            {"noInventoryAfter", 60}}},
          {"C2", {{"changeQuantity", nullptr}}}}}},
       {{1,
         3,
         "Nhập lại kho khi trả hàng, mã đơn trả hàng TH1",
         "Return_Order",
         1,
         240000,
         24,
         {{"P1", 24, 10000, 10500, 240000, 60, 3}}}}},
      {"return cancelled",
       "Cancel_Return_Order",
       with_products({{"returnOrder", return_order},
                      {"inventoryData",
                       {{"C1",
                         {{"changeQuantity", -24},
                          {"changeMoney", -240000},
                          {"priceCostAfter", 10000},
                          {"noInventoryAfter", 36}}}}}}),
       {{0,
         31,
         "Xuất kho khi hủy đơn trả hàng TH1",
         "Return_Order",
         1,
         240000,
         24,
         {{"P1", 24, 10000, 10000, 240000, 36, 31}}}}},
      {"export voucher: a missing product still counts",
       "Create_Export_Order",
       with_products({{"exportOrder", export_order}, {"mapDataClassifies", classifies}}),
       {{0, 10, "Xuất dùng nội bộ", "Export_Order", 2, 7000, 5, {{"P1", 24, 1000, 950, 24000, 60, 10}}}}},
      {"export voucher deleted",
       "Delete_Export_Order",
       with_products({{"exportOrder", export_order},
                      {"shopId", "S"},
                      {"inventoryData", {{"C1", {{"priceCostAfter", 1000}, {"noInventoryAfter", 48}}}}}}),
       {{1, 4, "Xóa phiếu xuất PX1", "Export_Order", 1, 24000, 2, {{"P1", 24, 1000, 1000, 24000, 48, 4}}}}},
      {"import cost change: rise, then fall at zero stock",
       "Change_Price_Import",
       with_products({{"oldImport", {{"shopId", "S"}, {"warehouseCode", "NH1"}, {"orderId", "I1"}}},
                      {"mapChangeProductData",
                       {{"C1", {{"changeMoney", 5000}, {"newPriceCost", 1500}}},
                        {"C3", {{"changeMoney", -300}, {"newPriceCost", 100}}}}}}),
       {{1, 91, "Thay đổi giá nhập hàng của đơn NH1", "Import_Order", 1, 5000, 0, {{"P1", 0, 500, 1500, 5000, 10, 91}}},
        {0, 91, "Thay đổi giá nhập hàng của đơn NH1", "Import_Order", 1, 300, 0, {{"P3", 0, kNull, 100, 300, 0, 91}}}}},
      {"import received",
       "Change_Status_Import_Order",
       with_products({{"oldStatus", 2},
                      {"newStatus", 1},
                      {"importOrder", import_order},
                      {"shopId", "S"},
                      {"mapDataClassifies", classifies},
                      {"customer", {{"contactId", "K"}}}}),
       {{1, 1, "Đơn nhập hàng NH1", "Import_Order", 2, 10000, 11, {{"P1", 10, 900, 950, 9000, 60, 1}}}}},
      {"received import cancelled",
       "Change_Status_Import_Order",
       with_products({{"oldStatus", 1},
                      {"newStatus", 3},
                      {"importOrder", import_order},
                      {"shopId", "S"},
                      {"mapDataClassifies", classifies}}),
       {{0, 111, "Hủy đơn nhập hàng NH1", "Import_Order", 2, 10000, 11, {{"P1", 10, 900, 950, 9000, 60, 111}}}}},
      {"ordered import cancelled",
       "Change_Status_Import_Order",
       with_products({{"oldStatus", 2}, {"newStatus", 3}, {"importOrder", import_order}, {"shopId", "S"}}),
       {}},
      {"return to a supplier",
       "Create_Return_Import",
       with_products({{"returnImport", returned}, {"inventoryData", stock_info}, {"customer", {{"contactId", "K2"}}}}),
       {{0, 7, "Trả hàng nhập THN-ABCDEF", "Return_Import", 2, 205, 5, {{"P1", 4, 50, 2, 200, 120, 7}}}}},
      {"return to a supplier cancelled",
       "Cancel_Return_Import",
       with_products({{"returnOrder", returned}, {"inventoryData", stock_info}}),
       {{1, 112, "Hủy trả hàng nhập THN-ABCDEF", "Return_Import", 2, 205, 5, {{"P1", 4, 50, 2, 200, 120, 112}}}}},
      {"completed stock check: found, then missing",
       "Create_Check_Inventory",
       with_products(
           {{"checkInventory", Json::parse(R"({"status": 1, "shopId": "S", "checkCode": "KK1", "checkId": "CK1",
                         "lines": [{"productId": "P1", "quantity": 12, "appInventory": 10},
                                   {"productId": "P3", "quantity": 3, "appInventory": 5},
                                   {"productId": "P1", "quantity": 5, "appInventory": 5},
                                   {"productId": "P3", "quantity": 1, "appInventory": "x"}]})")}}),
       {{1, 81, "Kiểm kho KK1", "Check_Inventory", 1, 2000, 2, {{"P1", 2, 1000, 1000, 2000, 12, 81}}},
        {0, 81, "Kiểm kho KK1", "Check_Inventory", 1, 400, 2, {{"P3", 2, 200, 200, 400, 3, 81}}}}},
      {"stock check still in progress",
       "Create_Check_Inventory",
       with_products(
           {{"checkInventory", {{"status", 2}, {"lines", Json::array({{{"productId", "P1"}, {"quantity", 2}}})}}}}),
       {}},
      {"name in another case", "create_sell_order", sale_payload({{"order", sale}}), {}},
      {"import created", "Create_Import_Order", sale_payload({{"order", sale}}), {}},
  };
}

// Runs the listener against a real database that already holds the products with stock, since some
// payloads name a box but expect a line for its base product.
class WarehouseListenerDocuments : public WarehouseDb {
 protected:
  // Adds both units of C1 and C3, each with its ratio to the base. P2 is left out, and the cases
  // expect no line for it.
  void SetUp() override {
    add_product("P1", "C1", 0, 1);
    add_product("P1B", "C1", 1, 12);
    add_product("P3", "C3", 0, 1);
    add_product("P3B", "C3", 1, 6);
  }
  // The table holds the warehouse listener alone, so whatever is found in the voucher tables was
  // written by it. Nothing is returned: a listener that fails shows up just through the rows it
  // did or did not leave.
  void emit(std::string_view event, const Json& payload) {
    static const EventListener table[] = {{"warehouse", on_warehouse_event}};
    emit_event_with(table, conn, Session{"S", "E"}, event, payload);
  }
};

TEST_F(WarehouseListenerDocuments, EachEventWritesTheVouchersOfItsKind) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so both tables are emptied before each; otherwise a case would
    // also find the vouchers of those before it.
    ASSERT_TRUE(delete_rows(conn, "WareHouseLines", {}));
    ASSERT_TRUE(delete_rows(conn, "WareHouses", {}));
    emit(c.event, c.payload);
    expect_vouchers(c.vouchers);
  }
}

// An empty payload must not break the listener. These nine events write nothing, while the export
// voucher is written even without an order.
TEST_F(WarehouseListenerDocuments, MissingKeysWriteNothingExceptTheExportVoucher) {
  for (std::string_view event : {"Create_Sell_Order", "Update_Sell_Order", "Change_Status_Sell_Order",
                                 "Create_Return_Order", "Cancel_Return_Order", "Delete_Export_Order",
                                 "Change_Price_Import", "Change_Status_Import_Order", "Create_Check_Inventory"})
    emit(event, Json::object());
  EXPECT_TRUE(vouchers().empty());
  emit("Create_Export_Order", Json::object());
  auto written = vouchers();
  ASSERT_EQ(written.size(), 1u);
  // The missing shop id is stored as the text "null", not as a JSON null, and the voucher still
  // takes a number of its own.
  EXPECT_EQ(written[0].row["shopId"], "null");
  EXPECT_EQ(written[0].row["warehouseCode"], "XK1");
}

// The event must write all its vouchers or none. The completed stock check suits this, as it
// writes an incoming voucher before the outgoing one that the trigger refuses.
TEST_F(WarehouseListenerDocuments, AFailingSecondVoucherLeavesNoneOfTheEvent) {
  // Type 0 is an outgoing voucher, so the first insert passes and the second aborts. A temporary
  // trigger belongs to its connection, which is why the event has to run on this same conn.
  ASSERT_TRUE(
      conn.exec("CREATE TEMP TRIGGER refuse_out BEFORE INSERT ON WareHouses WHEN NEW.type = 0 "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  // The case is picked by the start of its name, so the name in the table and this text must
  // change together. If none matched, nothing would be emitted and the empty tables below would
  // prove nothing.
  for (const auto& c : cases()) {
    if (std::string_view(c.name).starts_with("completed stock check")) emit(c.event, c.payload);
  }
  EXPECT_TRUE(vouchers().empty());
  // Lines are counted in their own table, to catch any that stayed behind after their voucher was
  // rolled back.
  auto lines = count_rows_where(conn, "WareHouseLines", {});
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, 0);
}

}  // namespace

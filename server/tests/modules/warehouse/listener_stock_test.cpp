// The warehouse listener over the events of products, goods debts, rentals
// and contact merges: each hand-made payload leaves the vouchers its kind
// gives (type, action, note, totals and lines).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/mod/event_bus.hpp"
#include "modules/warehouse/listener.hpp"
#include "modules/warehouse/movement.hpp"
#include "warehouse_fixture.hpp"

using namespace mirel;
using mirel::test::ExpectedLine;
using mirel::test::ExpectedVoucher;
using mirel::test::WarehouseDb;

namespace {

// The name shows up in the trace of a failing case. The vouchers are listed in the order they must
// be written, and an empty list means that none may be.
struct StockCase {
  const char* name;
  std::string_view event;
  Json payload;
  std::vector<ExpectedVoucher> vouchers;
};

// Gives a tracked base unit with cost 5 and stock 10, so an untouched product is worth 50. The
// classify id is "C-" and the product id, and the rental changes below use it as their key.
Json product(const char* id, Json extra = Json::object()) {
  Json p = {{"productId", id},
            {"classifyId", std::string("C-") + id},
            {"ratioToBaseUnit", 1},
            {"enableInventory", true},
            {"priceCost", 5},
            {"noInventory", 10},
            {"productName", "Áo thun"},
            {"shopId", "S"},
            {"unitId", 0}};
  // A key in extra replaces the default or is added. An explicit null replaces it too, which is
  // how a case gets a product with a null unitId or stock.
  for (auto& [k, v] : extra.items()) p[k] = v;
  return p;
}

std::vector<StockCase> product_cases() {
  // With two classifies the note gets the property values added, "- [Đỏ][XL]". Products without
  // them get the plain name.
  const Json two_classifies = {{"classifies", Json::array({1, 2})},
                               {"properties", Json::array({{{"value", "Đỏ"}}, {{"value", "XL"}}})}};
  Json red = product("A", two_classifies);
  // In the group edit, A goes from 10000 to 12000 with 8 in stock, so 8 x 2000 = 16000 comes in.
  // Its stock then drops from 8 to 3 at the new cost, 5 x 12000 = 60000 out, so the cost step must
  // come first. B's new stock of -1 leaves no voucher. C starts untracked with a null stock and
  // gets a stock voucher of 4 x 9 = 36 but none for its cost. When tracking ends at -4, the
  // voucher shows 4 and 20 while its line keeps -4 and -20.
  return {
      {"new group: base units 0, \"0\" and missing open their stock",
       "Create_Group_Product",
       {{"listProducts", Json::array({product("A", two_classifies), product("B", {{"unitId", "0"}}),
                                      product("C", {{"unitId", 1}}), product("D", {{"unitId", nullptr}})})}},
       {{1, 9, "Tạo kho từ sản phẩm: Áo thun- [Đỏ][XL]", "Product", 1, 50, 10, {{"A", 10, 5, 5, 50, 10, 9}}},
        {1, 9, "Tạo kho từ sản phẩm: Áo thun", "Product", 1, 50, 10, {{"B", 10, 5, 5, 50, 10, 9}}},
        {1, 9, "Tạo kho từ sản phẩm: Áo thun", "Product", 1, 50, 10, {{"D", 10, 5, 5, 50, 10, 9}}}}},
      {"tracking on with the stock as a text",
       "Enable_Inventory_Product",
       {{"product", product("A", {{"noInventory", " 5 "}})}, {"time", "T"}},
       {{1, 9, "Tạo kho từ sản phẩm: Áo thun", "Product", 1, 25, 5, {{"A", 5, 5, 5, 25, 5, 9}}}}},
      {"tracking on without stock", "Enable_Inventory_Product", {{"product", product("A", {{"noInventory", 0}})}}, {}},
      {"tracking off with a negative stock",
       "Disable_Inventory_Product",
       {{"product", product("A", {{"noInventory", -4}})}},
       {{0, 13, "Tắt quản lý tồn kho sản phẩm: Áo thun", "Product", 1, 20, 4, {{"A", -4, 5, 5, -20, 0, 13}}}}},
      {"group deleted: only the stock-tracked base unit",
       "Delete_Group_Product",
       {{"shopId", "S"},
        {"listProducts",
         Json::array({red, product("B", {{"unitId", 2}}), product("C", {{"enableInventory", false}})})}},
       {{0, 8, "Xóa sản phẩm: Áo thun- [Đỏ][XL]", "Product", 1, 50, 10, {{"A", 10, 5, 5, 50, 0, 8}}}}},
      {"classify removed",
       "Remove_Classify_Product",
       {{"shopId", "S"}, {"removedListProducts", Json::array({product("B")})}},
       {{0, 8, "Xóa sản phẩm: Áo thun", "Product", 1, 50, 10, {{"B", 10, 5, 5, 50, 0, 8}}}}},
      {"group edited: cost up, then stock down at the new cost",
       "Update_Group_Product",
       {{"shopId", "S"},
        {"listNewProducts", Json::array({product("N", {{"noInventory", 2}}), product("M", {{"unitId", 3}})})},
        {"arrayProductAndBodyUpdate",
         Json::array({{{"product", product("A", {{"priceCost", 10000}, {"noInventory", 8}})},
                       {"body", {{"priceCost", 12000}, {"noInventory", 3}}}},
                      {{"product", product("B", {{"noInventory", 8}})}, {"body", {{"noInventory", -1}}}},
                      {{"product", product("C", {{"enableInventory", false}, {"noInventory", nullptr}})},
                       {"body", {{"priceCost", 9}, {"enableInventory", true}, {"noInventory", 4}}}}})}},
       {{1, 9, "Tạo kho từ sản phẩm: Áo thun", "Product", 1, 10, 2, {{"N", 2, 5, 5, 10, 2, 9}}},
        {1,
         5,
         "Điều chỉnh giá vốn sản phẩm: Áo thun từ 10,000 thành 12,000",
         "Product",
         1,
         16000,
         0,
         {{"A", 0, 2000, 12000, 16000, 8, 5}}},
        {0,
         6,
         "Điều chỉnh tồn kho sản phẩm: Áo thun từ 8 thành 3",
         "Product",
         1,
         60000,
         5,
         {{"A", 5, 12000, 12000, 60000, 3, 6}}},
        {1,
         6,
         "Điều chỉnh tồn kho sản phẩm: Áo thun từ null thành 4",
         "Product",
         1,
         36,
         4,
         {{"C", 4, 9, 9, 36, 4, 6}}}}},
  };
}

// Goods debts and rentals share the contact, the products and the changes built first. Debt cases
// work from the product's stock of 10, while rental cases take the quantities and the stock after
// from inventoryData.
std::vector<StockCase> debt_and_rent_cases() {
  const Json lan = {{"contactId", "K"}, {"fullName", "Lan"}};
  // B keeps no stock, so its items and changes must leave no line wherever this map is used.
  const Json products = {{"A", product("A")}, {"B", product("B", {{"enableInventory", false}})}};
  // Only A yields a line: " 4 " is read as 4, worth 4 x 5 = 20, "gone" is not in the product map
  // and B is not tracked. The stock after is 14 when the goods come in and 6 when they go out.
  const Json items = Json::array({{{"productId", "A"}, {"itemQuantity", " 4 "}},
                                  {{"productId", "gone"}, {"itemQuantity", 1}},
                                  {{"productId", "B"}, {"itemQuantity", 1}}});
  const Json rent = {{"orderId", "R9"}, {"orderCode", "TH9"}, {"statusOfOrder", 5}, {"Contact", lan}};
  // Status 4 is an order still out on rent. Its optionOrderCode takes the place of the order code
  // in the note, so RENT-1 is expected there and not TH9.
  Json renting = rent;
  renting["statusOfOrder"] = 4;
  renting["optionOrderCode"] = "RENT-1";
  // The changes have mixed signs on purpose. Completing the rental writes one incoming voucher
  // with signed lines and totals of 2 - 1 = 1 piece and 10 - 5 = 5. Cancelling a returned rental,
  // status 5, splits them instead: A in with 2 and 10, C out with 1 and 5, both without sign.
  // Cancelling at status 4 goes back to a single voucher with signed lines.
  const Json rent_changes = {{"C-A",
                              {{"changeQuantity", 2},
                               {"changeMoney", 10},
                               {"priceCostWareHouse", 5},
                               {"priceCostAfter", 5},
                               {"noInventoryAfter", 12}}},
                             {"C-B", {{"changeQuantity", 1}, {"changeMoney", 5}}},
                             {"C-C",
                              {{"changeQuantity", -1},
                               {"changeMoney", -5},
                               {"priceCostWareHouse", 5},
                               {"priceCostAfter", 5},
                               {"noInventoryAfter", 9}}}};
  // The change of C-C needs a product to be written for, so C is added to a copy and the debt
  // cases keep their smaller map.
  Json rent_products = products;
  rent_products["C"] = product("C");
  // The text "0" in accessToWareHouse lets the goods through the warehouse, while the number 0
  // keeps them out. Lending 3 leaves 10 - 3 = 7, and deleting such a debt gives 10 + 3 = 13. Type
  // 22 brings goods in and 11 sends them out, and undoing a repayment turns that round. An undo
  // with amount 0 still writes a voucher with a line of 0. A customer without a name appears as
  // "null" in the note. A rental cancelled at status 2 writes nothing even though it carries stock
  // changes.
  return {
      {"goods lent through the warehouse",
       "Create_DebtGoods",
       {{"product", product("A")},
        {"customer", lan},
        {"shop", {{"shopId", "S"}}},
        {"debtGoods", {{"accessToWareHouse", "0"}, {"type", "2"}, {"amount", 3}, {"debtGoodsId", "D1"}}}},
       {{0, 61, "Xuất kho do cho Lan mượn nợ hàng hóa", "Debt_Goods", 1, 15, 3, {{"A", 3, 5, 5, 15, 7, 61}}}}},
      {"goods debt kept out of the warehouse",
       "Create_DebtGoods",
       {{"product", product("A")}, {"debtGoods", {{"accessToWareHouse", 0}, {"amount", 3}}}},
       {}},
      {"lent goods debt deleted",
       "Delete_DebtGoods",
       {{"product", product("A")},
        {"debtGoods", {{"accessToWareHouse", true}, {"type", 2}, {"amount", 3}, {"shopId", "S"}, {"Contact", lan}}}},
       {{1, 63, "Nhập kho do hủy cho Lan mượn nợ hàng hóa", "Debt_Goods", 1, 15, 3, {{"A", 3, 5, 5, 15, 13, 63}}}}},
      {"goods handed back by the contact",
       "Pay_DebtGoods_MultiRecall",
       {{"mapProducts", products},
        {"customer", lan},
        {"recallItems", items},
        {"type", 22},
        {"shop", {{"shopId", "S"}}},
        {"debtGoodsId", "D1"}},
       {{1, 62, "Nhập kho do Lan trả nợ hàng hóa", "Debt_Goods", 1, 20, 4, {{"A", 4, 5, 5, 20, 14, 62}}}}},
      {"goods handed to the contact",
       "Pay_DebtGoods_MultiRecall",
       {{"mapProducts", products},
        {"customer", {{"contactId", "K"}}},
        {"recallItems", items},
        {"type", 11},
        {"shop", {{"shopId", "S"}}}},
       {{0, 62, "Xuất kho do trả nợ hàng hóa cho null", "Debt_Goods", 1, 20, 4, {{"A", 4, 5, 5, 20, 6, 62}}}}},
      {"a one-product repayment undone, with its own note",
       "Cancel_Pay_DebtGoods_Data",
       {{"product", product("A")},
        {"customer", lan},
        {"type", 22},
        {"note", "Ghi chú riêng"},
        {"shopId", "S"},
        {"amount", 0}},
       {{0, 64, "Ghi chú riêng", nullptr, 1, 0, 0, {{"A", 0, 5, 5, 0, 10, 64}}}}},
      {"a multi-product repayment undone",
       "Cancel_Pay_DebtGoods_MultiRecall_Data",
       {{"mapProducts", products},
        {"customer", lan},
        {"type", 11},
        {"shopId", "S"},
        {"debtGoods", {{"recallItems", items}}}},
       {{1, 64, "Nhập kho do hủy trả nợ hàng hóa cho Lan", nullptr, 1, 20, 4, {{"A", 4, 5, 5, 20, 14, 64}}}}},
      {"rental picked up",
       "Process_Pickup_Rent_Order",
       {{"order", rent},
        {"customer", lan},
        {"shopId", "S"},
        {"mapProducts", products},
        {"inventoryData",
         {{"C-A",
           {{"changeQuantity", -3},
            {"changeMoney", -150},
            {"priceCostWareHouse", 50},
            {"priceCostAfter", 5},
            {"noInventoryAfter", 7}}}}}},
       {{0, 71, "Đơn hàng TH9", "Sell_Order", 1, 150, 3, {{"A", 3, 50, 5, 150, 7, 71}}}}},
      {"rental completed",
       "Process_Complete_Rent_Order",
       {{"order", rent}, {"shopId", "S"}, {"mapProducts", rent_products}, {"inventoryData", rent_changes}},
       {{1,
         72,
         "Hoàn thành đơn hàng cho thuê TH9",
         "Sell_Order",
         2,
         5,
         1,
         {{"A", 2, 5, 5, 10, 12, 72}, {"C", -1, 5, 5, -5, 9, 72}}}}},
      {"returned rental cancelled: rises in, then falls out",
       "Process_Cancel_Rent_Order",
       {{"order", rent}, {"shopId", "S"}, {"mapProducts", rent_products}, {"inventoryData", rent_changes}},
       {{1, 73, "Hủy đơn hàng cho thuê TH9", "Sell_Order", 1, 10, 2, {{"A", 2, 5, 5, 10, 12, 73}}},
        {0, 73, "Hủy đơn hàng cho thuê TH9", "Sell_Order", 1, 5, 1, {{"C", 1, 5, 5, 5, 9, 73}}}}},
      {"renting order cancelled: everything back in",
       "Process_Cancel_Rent_Order",
       {{"order", renting}, {"shopId", "S"}, {"mapProducts", rent_products}, {"inventoryData", rent_changes}},
       {{1,
         73,
         "Hủy đơn hàng cho thuê RENT-1",
         "Sell_Order",
         2,
         5,
         1,
         {{"A", 2, 5, 5, 10, 12, 73}, {"C", -1, 5, 5, -5, 9, 73}}}}},
      {"new rental cancelled",
       "Process_Cancel_Rent_Order",
       {{"order", {{"statusOfOrder", 2}}}, {"mapProducts", rent_products}, {"inventoryData", rent_changes}},
       {}},
  };
}

// Unlike the document tests, this class adds no products of its own: the payloads carry the
// products their lines are expected for.
class WarehouseListenerStock : public WarehouseDb {
 protected:
  // Just the warehouse listener is in the table, so no other listener can add to the rows that are
  // checked.
  void emit(std::string_view event, const Json& payload) {
    static const EventListener table[] = {{"warehouse", on_warehouse_event}};
    emit_event_with(table, conn, Session{"S", "E"}, event, payload);
  }
  // Emits each case on empty voucher tables, because the cases share one database. A failed ASSERT
  // here leaves this method and skips the remaining cases, while a mismatch inside one case is
  // reported under that case's name.
  void run(const std::vector<StockCase>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(delete_rows(conn, "WareHouseLines", {}));
      ASSERT_TRUE(delete_rows(conn, "WareHouses", {}));
      emit(c.event, c.payload);
      expect_vouchers(c.vouchers);
    }
  }
};

TEST_F(WarehouseListenerStock, ProductEventsWriteTheirVouchers) { run(product_cases()); }

TEST_F(WarehouseListenerStock, GoodsDebtAndRentalEventsWriteTheirVouchers) { run(debt_and_rent_cases()); }

// A contact id can occur in more than one shop, so the merge must be limited to the shop in its
// payload. Shop T holds the same contact id and has to come through unchanged.
TEST_F(WarehouseListenerStock, MergedContactsMovementsPassToTheRemainingContactInTheShopOnly) {
  for (const char* shop : {"S", "T"}) {
    // The contact is set on the voucher and again on its line, since each table stores its own
    // contactId and the merge has to change both. The line is given no shop here, yet the check
    // below finds it by shopId, so it gets the shop of its voucher.
    StockMovement v{.shopId = shop, .contactId = "OLD", .type = 1};
    ASSERT_TRUE(write_movement(conn, v, {StockMovementLine{.productId = "A", .contactId = "OLD"}}, nullptr));
  }
  emit("Merge_Contacts",
       {{"shopId", "S"}, {"fromContact", {{"contactId", "OLD"}}}, {"toContact", {{"contactId", "NEW"}}}});
  // One row for NEW in S and one for OLD in T shows, for vouchers and lines alike, that the merge
  // reached the right shop and stopped there.
  for (const char* table : {"WareHouses", "WareHouseLines"}) {
    SCOPED_TRACE(table);
    auto moved = count_rows_where(conn, table, {StoreFilter::Eq("shopId", "S"), StoreFilter::Eq("contactId", "NEW")});
    auto kept = count_rows_where(conn, table, {StoreFilter::Eq("shopId", "T"), StoreFilter::Eq("contactId", "OLD")});
    // Both counts must have been read before they are used, as a failed query holds no number to
    // compare.
    ASSERT_TRUE(moved && kept);
    EXPECT_EQ(*moved, 1);
    EXPECT_EQ(*kept, 1);
  }
}

}  // namespace

// The goods-debt steps of sales and import orders: debts written when the
// document completes, removed when it is cancelled, and the undo events
// raised at the end of the step (captured through a listener table).
#include <gtest/gtest.h>

#include "modules/money/debt_goods_steps.hpp"
#include "money_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Global because capture is a plain function with no state of its own. SetUp empties it, or a test
// would see the events of the one before.
std::vector<ModuleEvent> g_raised;

// Takes the place of the money listener: it records the event and returns a default Status, which
// the steps accept as success.
Status capture(DbConn&, const Session&, std::string_view event, const Json& payload) {
  g_raised.push_back({std::string(event), payload});
  return {};
}

const EventListener kCapture[] = {{"money", capture}};

class GoodsSteps : public MoneyBooks {
 protected:
  void SetUp() override {
    MoneyBooks::SetUp();
    g_raised.clear();
    insert("Products", Json{{"productId", "P1"}, {"shopId", "S"}, {"productName", "Bình"}, {"active", true}});
    insert("Products", Json{{"productId", "P2"}, {"shopId", "S"}, {"productName", "Két"}, {"active", true}});
    insert("Products", Json{{"productId", "P3"}, {"shopId", "S"}, {"productName", "Cũ"}, {"active", false}});
  }

  // Seeds an entry tied to order O1 unless told otherwise. `extra` is applied last, so it can
  // replace a default such as the amount of 1. The cancel test depends on the order of these
  // calls, since the newer recall is undone first.
  Json goods(const char* id, int type, const char* product, Json extra = Json::object(), const char* ref = "O1",
             const char* kind = "Sell_Order") {
    Json r = {{"debtGoodsId", id},    {"shopId", "S"},         {"contactId", "C1"},
              {"productId", product}, {"type", type},          {"amount", 1},
              {"referFromId", ref},   {"referFromName", kind}, {"time", "2024-04-01T00:00:00.000Z"}};
    for (const auto& [k, v] : extra.items()) r[k] = v;
    tick();
    return insert("DebtGoods", r);
  }

  std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (const Json& r : rows("DebtGoods"))
      out.push_back(r["productId"].get<std::string>() + " t" + r["type"].dump() + " " + r["amount"].dump() + " bal" +
                    r["debtAmount"].dump() + " " + r["referFromName"].get<std::string>() + " | " +
                    r["note"].get<std::string>());
    return out;
  }
};

// P1 asks for 2 units back and P2 gives no quantity, which covers both a counted debt and one
// whose amount stays null.
const Json kSale = Json::parse(R"({"orderId": "O1", "orderCode": "HD1", "contactId": "C1", "statusOfOrder": 5,
    "time": "2024-04-01T00:00:00.000Z", "extraInfo": {"needRecallInfo": {"P1": {"quantity": 2}, "P2": {}}}})");

TEST_F(GoodsSteps, CompletedSalesOweTheirRecallGoods) {
  Json delivering = kSale;
  delivering["statusOfOrder"] = 4;
  ASSERT_TRUE(on_create_sell_order_debt_goods(conn, session, Json{{"order", delivering}}));
  // The order inside already says 5, but newStatus is 2: the step goes by newStatus and writes
  // nothing.
  ASSERT_TRUE(on_change_status_sell_order_debt_goods(
      conn, session, Json{{"order", kSale}, {"oldStatus", 1}, {"newStatus", 2}, {"contactId", "C1"}}, kCapture));
  EXPECT_TRUE(entries().empty());

  ASSERT_TRUE(on_create_sell_order_debt_goods(conn, session, Json{{"order", kSale}}));
  const std::vector<std::string> written = {
      "P1 t2 2 bal2 Sell_Order | Cần thu hồi sản phẩm khi bán đơn hàng HD1 cho Nguyễn Văn An",
      "P2 t2 null bal0 Sell_Order | Cần thu hồi sản phẩm khi bán đơn hàng HD1 cho Nguyễn Văn An"};
  EXPECT_EQ(entries(), written);
  // P1's 2 units alone; the null amount of P2 adds nothing.
  EXPECT_EQ(contact()["debtGoodsFromBuyer"], 2);
  // No employee came with the order, so the entry falls to the owner. The status change below
  // names E7, and that one is written instead.
  EXPECT_EQ(rows("DebtGoods")[0]["employeeId"], "owner");

  // Empties the table so that the second way in, the change from 4 to 5, can be held against the
  // same expected lines.
  ASSERT_TRUE(delete_rows(conn, "DebtGoods", {}));
  ASSERT_TRUE(on_change_status_sell_order_debt_goods(conn, session,
                                                     Json{{"order", kSale},
                                                          {"oldStatus", 4},
                                                          {"newStatus", 5},
                                                          {"contactId", "C1"},
                                                          {"employeeId", "E7"},
                                                          {"time", "2024-04-01T00:00:00.000Z"}},
                                                     kCapture));
  EXPECT_EQ(entries(), written);
  EXPECT_EQ(rows("DebtGoods")[0]["employeeId"], "E7");
  EXPECT_TRUE(g_raised.empty());
}

TEST_F(GoodsSteps, CancelledSaleRemovesItsGoodsDebtsAndRaisesTheUndoEvents) {
  // H1 carries a list of recalled items and H2 has none, which decides between the multi-recall
  // event and the single one.
  goods("H1", 22, "P1", {{"recallItems", {{{"productId", "P1"}, {"itemQuantity", 1}}, {{"productId", "P3"}}}}});
  goods("H2", 22, "P2");
  goods("D1", 2, "P1", {{"amount", 2}});
  goods("S1", 1, "P3", {{"accessToWareHouse", true}});
  goods("S2", 1, "P2");
  goods("OTHER", 2, "P1", {}, "O2");
  ASSERT_TRUE(on_change_status_sell_order_debt_goods(
      conn, session,
      Json{{"order", kSale}, {"oldStatus", 5}, {"newStatus", 6}, {"contactId", "C1"}, {"employeeId", "E7"}}, kCapture));

  ASSERT_EQ(rows("DebtGoods").size(), 1u);  // only the other order's entry stays
  // The amount of OTHER alone, so the total matches what is left after the removal.
  EXPECT_EQ(contact()["debtGoodsFromBuyer"], 1);
  // Five entries go but three events come: D1 is a plain debt and S2 lacks the stock flag, so
  // neither raises one. The recalls (type 22) come first, although S1 was seeded after them.
  ASSERT_EQ(g_raised.size(), 3u);
  const std::string now = format_now_iso();  // the fixed clock, as the entries were queued

  EXPECT_EQ(g_raised[0].name, "Cancel_Pay_DebtGoods_Data");  // H2, created last, first
  const Json& single = g_raised[0].payload;
  std::vector<std::string> keys;
  for (const auto& [k, v] : single.items()) keys.push_back(k);
  // Compared as a list, so the order of the keys counts too. It is not alphabetical, so Json has
  // to keep insertion order.
  EXPECT_EQ(keys, (std::vector<std::string>{"amount", "customer", "shopId", "time", "employeeId", "type", "product",
                                            "note"}));
  EXPECT_EQ(single["product"]["productId"], "P2");
  EXPECT_EQ(single["customer"]["contactId"], "C1");
  EXPECT_EQ(single["time"], now);
  EXPECT_EQ(single["employeeId"], "E7");
  EXPECT_EQ(single["note"], "Hủy giao dịch thu hồi sản phẩm do hủy đơn hàng");

  EXPECT_EQ(g_raised[1].name, "Cancel_Pay_DebtGoods_MultiRecall_Data");
  const Json& multi = g_raised[1].payload;
  EXPECT_EQ(multi["mapProducts"].size(), 1u);  // P3 is no longer active
  EXPECT_EQ(multi["mapProducts"]["P1"]["productName"], "Bình");
  EXPECT_EQ(multi["debtGoods"]["debtGoodsId"], "H1");
  EXPECT_EQ(multi["type"], 22);

  EXPECT_EQ(g_raised[2].name, "Delete_DebtGoods");  // S1 only: S2 never went through the stock
  const Json& removed = g_raised[2].payload;
  EXPECT_EQ(removed["debtGoods"]["debtGoodsId"], "S1");
  EXPECT_EQ(removed["debtGoods"]["Contact"]["fullName"], "Nguyễn Văn An");
  // S1 is for the inactive P3, which arrives here as a null product, whereas mapProducts above
  // drops it altogether.
  EXPECT_TRUE(removed["product"].is_null());
  EXPECT_EQ(removed["employeeId"], "E7");
}

TEST_F(GoodsSteps, ImportOrdersOweTheSupplierAndUndoOnCancel) {
  const Json order = Json::parse(R"({"orderId": "I1", "warehouseCode": "NH1", "contactId": "C1",
      "extraInfo": {"needRecallInfo": {"P1": {"quantity": 3}}}})");
  // For imports, status 1 writes the debts and 3 cancels them, where sales use 5 and 6. No
  // contactId is sent beside the order, so C1 comes from the order itself.
  ASSERT_TRUE(on_change_status_import_order_debt_goods(
      conn, session, Json{{"importOrder", order}, {"oldStatus", 2}, {"newStatus", 1}, {"time", "2024-04-02"}},
      kCapture));
  // Goods the shop owes lower the balance: 3 units give bal-3, while the contact's
  // debtGoodsFromSeller holds a positive 3.
  EXPECT_EQ(entries(), std::vector<std::string>{
                           "P1 t1 3 bal-3 Import_Order | Cần trả sản phẩm khi nhập đơn hàng NH1 cho Nguyễn Văn An"});
  EXPECT_EQ(contact()["debtGoodsFromSeller"], 3);

  // Type 11 plays the part here that 22 plays for a sale: undoing it raises
  // Cancel_Pay_DebtGoods_Data.
  goods("BACK", 11, "P1", {}, "I1", "Import_Order");
  goods("GIVEN", 2, "P2", {{"accessToWareHouse", true}}, "I1", "Import_Order");
  ASSERT_TRUE(on_change_status_import_order_debt_goods(
      conn, session, Json{{"importOrder", order}, {"oldStatus", 1}, {"newStatus", 3}}, kCapture));
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(contact()["debtGoodsFromSeller"], 0);
  // BACK and GIVEN raise one event each; the type 1 debt written by the step itself goes silently.
  ASSERT_EQ(g_raised.size(), 2u);
  EXPECT_EQ(g_raised[0].name, "Cancel_Pay_DebtGoods_Data");
  EXPECT_EQ(g_raised[0].payload["note"], "Hủy giao dịch thu hồi sản phẩm do hủy đơn nhập hàng");
  // A missing employee stays null in the undo event, with no fallback to the owner as for the
  // entries of a completed sale.
  EXPECT_TRUE(g_raised[0].payload["employeeId"].is_null());
  EXPECT_EQ(g_raised[1].name, "Delete_DebtGoods");
  EXPECT_EQ(g_raised[1].payload["product"]["productId"], "P2");
}

}  // namespace

// POST /debtGoods/processMultiRecall on a real server: goods handed back for
// several products against the contact's goods balances, replacements after
// the product's own goods, the excess booked the other way, the guards that
// refuse before anything is written, and the roll-back of a failure that
// comes after the first entry and its listeners' work.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sale_create_fixture.hpp"
#include "text/json_fields.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

const std::string kDay = "2024-05-01T03:00:00.000Z";
const std::string kRecallTime = "2024-05-02T03:00:00.000Z";

// The sale fixture's shop (its clock stands still on 7 May 2024) with its
// stock-tracked products.
class MultiRecall : public ::testing::Test, public CreateShop {
 protected:
  std::string customer = seed_contact("Khách A");
  std::string shell_a = product("Vỏ A", 5, 1000);
  std::string shell_b = product("Vỏ B", 5, 1000);

  std::string seed_contact(const std::string& name, const Json& fields = Json::object()) {
    Json record = {{"shopId", session.shopId}, {"fullName", name}, {"active", true}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return insert("Contacts", record).value("contactId", "");
  }

  // A live latest goods-debt entry: the contact owes (type 2) or is owed (1).
  void owe(const std::string& product_id, int type, double amount, const std::string& contact_id = "") {
    insert("DebtGoods", Json{{"shopId", session.shopId},
                             {"contactId", contact_id.empty() ? customer : contact_id},
                             {"productId", product_id},
                             {"type", type},
                             {"amount", amount},
                             {"debtAmount", type == 2 ? amount : -amount},
                             {"isLatest", true},
                             {"time", kDay},
                             {"note", "nợ vỏ"}});
  }

  static TJson item(const std::string& id, const TJson& quantity, const std::string& name) {
    return {{"productId", id}, {"itemQuantity", quantity}, {"productName", name}};
  }
  TJson recall(const TJson& info, const TJson& extra = TJson::object()) {
    TJson body = {{"contactId", customer}, {"time", kRecallTime}, {"multiRecallInfo", info}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return post("/debtGoods/processMultiRecall", body);
  }

  // The contact's entries written after the seeded debts, oldest first.
  std::vector<Json> written() {
    std::vector<Json> out;
    for (Json& r : rows("DebtGoods", {StoreFilter::Ne("note", "nợ vỏ")})) out.push_back(std::move(r));
    std::sort(out.begin(), out.end(), [](const Json& a, const Json& b) { return a["time"] < b["time"]; });
    return out;
  }
  double stock(const std::string& id) { return number_of(row("Products", id), "noInventory"); }

  // What a refused request must leave as it was.
  std::string books() {
    Json state = {{"goods", rows("DebtGoods", {})},
                  {"a", stock(shell_a)},
                  {"b", stock(shell_b)},
                  {"moves", count("WareHouses")},
                  {"contact", contact(customer)}};
    return state.dump();
  }
};

TEST_F(MultiRecall, ReplacementsCountAfterOwnGoodsAndTheExcessIsOwedBack) {
  owe(shell_a, 2, 4);
  TJson a = item(shell_a, 3, "Vỏ A");
  a["unit"] = "Cái";
  a["colour"] = "xanh";
  EXPECT_EQ(recall({{shell_a, {{"recallItems", {a, item(shell_b, 2, "Vỏ B")}}}}}), kOk);

  std::vector<Json> entries = written();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(pick_json_fields(entries[0], {"type", "productId", "amount", "time", "note", "debtAmount", "contactName",
                                          "referFromName"}),
            (Json{{"type", 22},
                  {"productId", shell_a},
                  {"amount", 4},
                  {"time", "2024-05-02T03:00:00.000Z"},
                  {"note", "Thu hồi sản phẩm từ Khách A(3x Vỏ A,1x Vỏ B) Phần dư ghi nợ: 1x Vỏ B."},
                  {"debtAmount", 0},
                  {"contactName", "Khách A"},
                  {"referFromName", nullptr}}));
  // The covered items, the unit kept and the request's own extra key not.
  const Json& items = entries[0]["recallItems"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(pick_json_fields(items[0], {"productId", "itemQuantity", "unit", "colour"}),
            (Json{{"productId", shell_a}, {"itemQuantity", 3}, {"unit", "Cái"}}));
  EXPECT_EQ(pick_json_fields(items[1], {"productId", "itemQuantity"}),
            (Json{{"productId", shell_b}, {"itemQuantity", 1}}));

  EXPECT_EQ(pick_json_fields(entries[1], {"type", "productId", "amount", "time", "note", "accessToWareHouse",
                                          "debtAmount", "isLatest"}),
            (Json{{"type", 1},
                  {"productId", shell_b},
                  {"amount", 1},
                  {"time", "2024-05-02T03:00:00.001Z"},
                  {"note", "Ghi nợ sản phẩm thay thế trả dư khi thu hồi từ Khách A (1x Vỏ B)"},
                  {"accessToWareHouse", true},
                  {"debtAmount", -1},
                  {"isLatest", true}}));

  // The listeners took the goods into stock: 3 + 1 handed back, 1 in excess.
  EXPECT_EQ(stock(shell_a), 8);
  EXPECT_EQ(stock(shell_b), 7);
  EXPECT_EQ(count("WareHouses"), 2);
  Json c = contact(customer);
  EXPECT_EQ(c["debtGoodsFromBuyer"], 0);
  EXPECT_EQ(c["debtGoodsFromSeller"], 1);
}

// Type 1 for an import order: the shop gives back out of its stock. A plan
// that keeps nothing still takes its millisecond; the import order keeps the
// request's recall data.
TEST_F(MultiRecall, ShopGivesBackForAnImportOrder) {
  owe(shell_a, 1, 2);
  owe(shell_b, 1, 3);
  std::string import_id =
      insert("ImportOrders", Json{{"shopId", session.shopId}, {"contactId", customer}, {"time", kDay}})
          .value("orderId", "");
  TJson info = {{shell_a, {{"recallItems", TJson::array({item(shell_a, 0, "Vỏ A")})}}},
                {shell_b, {{"recallItems", {item(shell_b, 5, "Vỏ B")}}}}};
  EXPECT_EQ(recall(info, {{"type", "1"}, {"orderId", import_id}}), kOk);

  std::vector<Json> entries = written();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["type"], 11);
  EXPECT_EQ(entries[0]["time"], "2024-05-02T03:00:00.001Z");
  EXPECT_EQ(entries[0]["amount"], 3);
  EXPECT_EQ(entries[0]["referFromId"], import_id);
  EXPECT_EQ(entries[0]["referFromName"], "Import_Order");
  EXPECT_EQ(entries[0]["note"], "Trả sản phẩm khi nhập hàng cho Khách A(3x Vỏ B) Phần dư ghi nợ: 2x Vỏ B.");
  EXPECT_EQ(entries[1]["type"], 2);
  EXPECT_EQ(entries[1]["time"], "2024-05-02T03:00:00.002Z");
  EXPECT_EQ(entries[1]["note"], "Ghi nợ sản phẩm thay thế trả dư khi hoàn trả cho Khách A (2x Vỏ B)");
  EXPECT_EQ(entries[1]["debtAmount"], 2);
  EXPECT_EQ(stock(shell_b), 0);  // 5 out: 3 handed back, 2 lent
  EXPECT_EQ(row("ImportOrders", import_id)["extraInfo"]["multiRecallInfo"], to_json(info));
}

// A sale's recall data is kept on the sale; a sale without an offset takes a
// recall for any contact; a recall without a time is dated now.
TEST_F(MultiRecall, SaleKeepsItsRecallData) {
  owe(shell_a, 2, 2);
  std::string other = seed_contact("Khách B");
  std::string sale = insert("SellOrders", Json{{"shopId", session.shopId}, {"contactId", other}, {"statusOfOrder", 5}})
                         .value("orderId", "");
  TJson info = {{shell_a, {{"recallItems", {item(shell_a, 2, "Vỏ A")}}}}};
  EXPECT_EQ(
      post("/debtGoods/processMultiRecall", {{"contactId", customer}, {"orderId", sale}, {"multiRecallInfo", info}}),
      kOk);
  std::vector<Json> entries = written();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["time"], "2024-05-07T03:00:00.000Z");  // no time: now
  EXPECT_EQ(entries[0]["note"], "Thu hồi sản phẩm khi hoàn thành đơn bán cho Khách A");
  EXPECT_EQ(entries[0]["referFromName"], "Sell_Order");
  EXPECT_EQ(row("SellOrders", sale)["extraInfo"]["multiRecallInfo"], to_json(info));
}

TEST_F(MultiRecall, GuardsRefuseBeforeAnythingIsWritten) {
  owe(shell_a, 1, 6);
  owe(shell_b, 2, 6);
  std::string stranger = seed_contact("Khách B");
  std::string left = seed_contact("Khách cũ", {{"active", false}});
  owe(shell_b, 2, 1, left);
  auto offset_sale = [&](int status, const std::string& contact_id, const Json& offset) {
    return insert("SellOrders", Json{{"shopId", session.shopId},
                                     {"contactId", contact_id},
                                     {"statusOfOrder", status},
                                     {"extraInfo", {{"posDebtOffset", offset}}}})
        .value("orderId", "");
  };
  const Json live = {{"amount", 100}};
  const std::string unfinished = offset_sale(4, customer, live);
  const std::string cancelled = offset_sale(5, customer, {{"amount", 100}, {"canceledAt", kDay}});
  const std::string strangers = offset_sale(5, stranger, live);
  const std::string own = offset_sale(5, customer, live);
  const TJson a6 = {{shell_a, {{"recallItems", {item(shell_a, 6, "Vỏ A")}}}}};
  const TJson b1 = {{shell_b, {{"recallItems", {item(shell_b, 1, "Vỏ B")}}}}};
  const TJson b_then_none = {{shell_b, {{"recallItems", {item(shell_b, 1, "Vỏ B")}}}},
                             {kUnknownId, {{"recallItems", TJson::array()}}}};
  const TJson not_settled = refusal("Chỉ được thu hồi vỏ cho đơn cấn trừ đã hoàn thành và chưa hủy.");
  const TJson mismatch = refusal("Thông tin thu hồi vỏ không khớp với khách hàng của đơn bán.");
  const TJson no_debt = refusal("Khách hàng chưa có công nợ hàng hóa cho sản phẩm này");
  struct Case {
    const char* name;
    TJson info;
    TJson extra;
    TJson answer;
  };
  const Case cases[] = {
      {"offset sale not completed", b1, {{"orderId", unfinished}}, not_settled},
      {"offset cancelled", b1, {{"orderId", cancelled}}, not_settled},
      {"offset sale of another contact", b1, {{"orderId", strangers}}, mismatch},
      {"offset sale recalled by type 1", a6, {{"orderId", own}, {"type", 1}}, mismatch},
      {"a later product without balance", b_then_none, TJson::object(), no_debt},
      {"type 1 beyond the stock", a6, {{"type", 1}}, refusal("Vỏ A chỉ còn 5 sản phẩm, không đủ số lượng hoàn trả!")},
      {"inactive contact", b1, {{"contactId", left}}, refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa")},
      {"type 3", b1, {{"type", 3}}, kValidate},
      {"ten minutes ahead", b1, {{"time", "2024-05-07T03:10:00.000Z"}}, kValidate},
      {"recallItems not a list", {{shell_b, {{"recallItems", "x"}}}}, TJson::object(), kValidate},
      {"item not an object", {{shell_b, {{"recallItems", {1}}}}}, TJson::object(), kValidate},
      {"quantity not finite",
       {{shell_b, {{"recallItems", {item(shell_b, "inf", "Vỏ B")}}}}},
       TJson::object(),
       kValidate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = books();
    EXPECT_EQ(recall(c.info, c.extra), c.answer);
    EXPECT_EQ(books(), before);
  }
  // The same shapes pass: the stock exactly, the own completed offset sale.
  EXPECT_EQ(recall({{shell_a, {{"recallItems", {item(shell_a, 5, "Vỏ A")}}}}}, {{"type", 1}}), kOk);
  EXPECT_EQ(recall(b1, {{"orderId", own}}), kOk);
}

// The excess product is gone: the request fails after the hand-back entry was
// written and its listeners moved the stock; all of it goes back.
TEST_F(MultiRecall, FailureAfterTheFirstEntryRollsBackListenerWork) {
  owe(shell_a, 2, 2);
  std::string gone = product("Vỏ cũ", 5, 1000, {{"active", false}});
  const std::string before = books();
  TJson info = {{shell_a, {{"recallItems", {item(shell_a, 2, "Vỏ A"), item(gone, 1, "Vỏ cũ")}}}}};
  EXPECT_EQ(recall(info), refusal("Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa"));
  EXPECT_EQ(books(), before);
  EXPECT_EQ(stock(shell_a), 5);
}

}  // namespace

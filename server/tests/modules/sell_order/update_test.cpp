// PUT /sellOrder/update through a real server: the intake, the refusals in
// their order, the refund rule, the payment cut-back, the written order and
// the stock check of delivering orders.
#include <gtest/gtest.h>

#include "update_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Sends edits through the route to a shop seeded by UpdateShop, then checks both the answer and
// the rows left in the database. The usual path is to seed a sale, build a complete body, override
// a few of its fields, send it and read the order, lines and payments back. Where an edit must be
// refused without a trace, a footprint taken beforehand is compared with one taken afterwards.
// Every test builds its own shop, but edits inside a test build on each other, so the order of its
// steps matters.
const std::string kValidateText = "Dữ liệu không hợp lệ";

TEST(SellOrderUpdate, IntakeRefusesBadBodiesBeforeLookingForTheOrder) {
  UpdateShop shop;
  // The order has 2 pens and the bad bodies ask for 3, so each of them also carries a real change
  // besides the broken field.
  const std::string order = shop.seed_sale(1, 2);
  const std::string before = shop.footprint(order);
  struct Case {
    const char* what;
    TJson fields;
  };
  // The intake is stricter than the refund rule behind it: refundData may be left out but not sent
  // as null, and it needs the typeOfMoneyId key even when moneyPay is 0.
  const Case cases[] = {
      {"no orderId", {{"orderId", nullptr}}},
      {"refundData null", {{"refundData", nullptr}}},
      {"refund without typeOfMoneyId", {{"refundData", {{"moneyPay", 0}}}}},
      {"negative refund", {{"refundData", {{"moneyPay", -1}, {"typeOfMoneyId", "cash"}}}}},
      {"delivery without address", {{"enableDelivery", true}}},
      {"no lines", {{"SellLines", TJson::array()}}},
      {"line not an object", {{"SellLines", TJson::array({1})}}},
      {"amount text", {{"netAmount", "abc"}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(shop.update(shop.update_body(order, 3, c.fields))), kValidateText) << c.what;
  // A future time passes the shape checks but has its own message, so it stands outside the table.
  EXPECT_EQ(error_of(shop.update(shop.update_body(order, 3, {{"time", "2999-01-01T00:00:00.000Z"}}))),
            "Thời gian không được phép ở tương lai!");
  // "true" as text is no delivery flag: no address needed (and nothing else changed but the note).
  EXPECT_EQ(error_of(shop.update(shop.update_body(order, 2, {{"enableDelivery", "true"}, {"note", "x"}}))), "ok");
  // The accepted note edit must have reached the database.
  EXPECT_NE(shop.footprint(order), before);
}

// Each case breaks one rule and also every later one it can, so the answer
// shows which rule comes first.
TEST(SellOrderUpdate, RefusalsAnswerInTheirOrderAndWriteNothing) {
  UpdateShop shop;
  const std::string gone = shop.create_contact({{"fullName", "Cũ"}});
  // The contact exists but is inactive, which lets a case tell a deactivated customer from an
  // unknown id.
  shop.set_contact(gone, {{"active", false}});
  // These defaults break three of the later rules at once: a status that cannot be edited, an
  // existing return and a treatment. A case that must get past one of them has to override that
  // key.
  const Json later_rules = {{"statusOfOrder", 6}, {"returnLevel", 1}, {"metaInfo", {{"hasTreatment", true}}}};
  // Fills in only top-level keys the case left out and does not merge nested objects. The Excel
  // case brings its own metaInfo, for example, and so loses hasTreatment.
  auto with = [&](Json fields) {
    for (auto it = later_rules.begin(); it != later_rules.end(); ++it)
      if (!fields.contains(it.key())) fields[it.key()] = it.value();
    return fields;
  };
  struct Case {
    const char* what;
    Json stored;
    TJson body_fields;
    std::string answer;
  };
  // The cases follow the order in which the rules answer, so a new rule belongs at its own place
  // in the list. From "cancelled with a return" on, the cases give up the defaults one by one
  // until the treatment is the last rule left to break. The old customer is checked as well as the
  // new one: that case sends an active contact and is still refused. The rental is refused even
  // though the body repeats its stored kind.
  const std::vector<Case> cases = {
      {"from Excel",
       with({{"metaInfo", {{"importedFromExcel", true}}}}),
       {{"contactId", "nobody"}},
       "Đơn nhập từ Excel chỉ dùng để lưu lịch sử bán hàng (không trừ kho, không ghi sổ quỹ) nên không thể sửa hoặc "
       "trả hàng. Có thể hủy đơn rồi nhập lại."},
      {"new customer missing",
       with({{"extraInfo", {{"retainedChange", {{"status", "pending"}}}}}}),
       {{"contactId", "nobody"}},
       "Không tồn tại khách hàng hoặc khách hàng đã bị xóa"},
      {"old customer inactive",
       with({{"contactId", gone}, {"extraInfo", {{"retainedChange", true}}}}),
       {},
       "Không tồn tại khách hàng hoặc khách hàng đã bị xóa"},
      {"kept excess",
       with({{"extraInfo", {{"retainedChange", {{"status", "complete"}}}, {"posDebtOffset", true}}}}),
       {},
       "Đơn có tiền thừa giữ vào công nợ không được sửa hoặc xóa giao dịch riêng. Vui lòng hủy đơn để xử lý toàn bộ "
       "khoản thu."},
      {"debt offset",
       with({{"extraInfo", {{"posDebtOffset", {{"amount", 5}}}, {"moneyFromDebt", 5}}}}),
       {},
       "Đơn có cấn trừ công nợ không được sửa. Vui lòng hủy đơn và tạo lại."},
      {"money from debt",
       with({{"extraInfo", {{"moneyFromDebt", "5"}}}}),
       {},
       "Không thể cập nhật đơn hàng đã có lịch sử trả nợ. Vui lòng xóa lịch sử trả nợ của đơn này trước khi thực hiện "
       "Cập nhật đơn hàng!"},
      {"cancelled with a return", with({}), {}, "Không thể cập nhật đơn hàng ở trạng thái hiện tại"},
      {"a return",
       with({{"statusOfOrder", 4}, {"returnLevel", 2}}),
       {},
       "Không thể cập nhật đơn hàng đã tồn tại đơn trả hàng"},
      {"a rental",
       with({{"statusOfOrder", 1}, {"returnLevel", 0}, {"kindOfOrder", 3}}),
       {{"kindOfOrder", 3}},
       "Không được đổi loại đơn hàng sau khi đã tạo"},
      {"a sale sent as a repair",
       with({{"statusOfOrder", 1}, {"returnLevel", 0}, {"kindOfOrder", 1}}),
       {{"SellLines", TJson::array({{{"productId", "SHOP"}, {"quantity", 1}, {"priceReal", 0}, {"productAmount", 0}}})},
        {"productAmount", 0},
        {"netAmount", 0}},
       "Không được đổi loại đơn hàng sau khi đã tạo"},
      {"paid above the new total",
       with({{"statusOfOrder", 1}, {"returnLevel", 0}, {"moneyPay", 30000}}),
       {},
       "Tổng tiền đơn mới (20.000đ) nhỏ hơn số đã thanh toán (30.000đ). Vui lòng nhập thông tin hoàn tiền cho "
       "khách."},
      {"received with a recall list",
       with({{"statusOfOrder", 5}, {"returnLevel", 0}, {"extraInfo", {{"needRecallInfo", {{"r", 1}}}}}}),
       {},
       "Không thể cập nhật đơn cần thu hồi sản phẩm, vui lòng hủy đơn và tạo đơn mới"},
      {"moved past two payments",
       with({{"statusOfOrder", 2}, {"returnLevel", 0}}),
       {{"time", "2026-05-08T03:00:00.000Z"}},
       "Thời điểm tạo đơn không được lớn hơn thời điểm thanh toán cũ"},
      {"a treatment", with({{"statusOfOrder", 2}, {"returnLevel", 0}}), {}, "Không được phép sửa đơn chứa liệu trình"},
  };
  for (const Case& c : cases) {
    // The two payments are switched on by the case's label, so renaming that label here or in the
    // table would leave the order without payments and the time rule with nothing to refuse.
    const bool two_pays = std::string(c.what) == "moved past two payments";
    // The overrides reach the order row alone. A case that sets statusOfOrder to 5 still has a
    // line with status 1, and a moneyPay of 30000 has no payment rows behind it.
    const std::string order =
        shop.seed_sale(1, 2, two_pays ? std::vector<double>{1, 1} : std::vector<double>{}, c.stored);
    TJson fields = c.body_fields;
    // The shop's id is not known when the table is written, so the "SHOP" entry is swapped for it
    // here. A line whose product is the shop itself is what makes the sale look like a repair.
    if (fields.contains("SellLines")) fields["SellLines"][0]["productId"] = shop.session.shopId;
    // Taken after seeding and before the edit, so that any write by the refused edit shows up as a
    // difference.
    const std::string before = shop.footprint(order);
    EXPECT_EQ(error_of(shop.update(shop.update_body(order, 2, fields))), c.answer) << c.what;
    EXPECT_EQ(shop.footprint(order), before) << c.what;
  }
  EXPECT_EQ(error_of(shop.update(shop.update_body("nope", 2))), "Không tồn tại đơn hàng");
}

TEST(SellOrderUpdate, PaidDebtEntryAndLockedReceivedOrdersAreRefused) {
  UpdateShop shop;
  const std::string paid = shop.seed_sale(5, 2);
  // The order row itself shows no debt payment; this entry, which refers to the order and has 1000
  // paid, is enough for the refusal. It gives the same text as a stored moneyFromDebt.
  shop.insert("PayBooks", Json{{"shopId", shop.session.shopId},
                               {"referFromId", paid},
                               {"type", 1},
                               {"paid", 1000},
                               {"aliveStatus", 1},
                               {"time", kUpdateOrderTime}});
  EXPECT_EQ(error_of(shop.update(shop.update_body(paid, 2, {{"note", "x"}}))),
            "Không thể cập nhật đơn hàng đã có lịch sử trả nợ. Vui lòng xóa lịch sử trả nợ của đơn này trước khi thực "
            "hiện Cập nhật đơn hàng!");
  const std::string received = shop.seed_sale(5, 2);
  // A received order can be edited while the shop setting is off, which shows that the later
  // refusal comes from the setting and not from status 5 itself.
  EXPECT_EQ(error_of(shop.update(shop.update_body(received, 2, {{"note", "x"}}))), "ok");
  // The settings are read, changed and written back whole, so the shop keeps its other settings.
  Json settings = shop.shop()["saleSettings"];
  settings["disableEditReceivedOrder"] = true;
  shop.set("Shops", "shopId", shop.session.shopId, {{"saleSettings", settings}});
  // The note changes from "x" to "y", so this is a real edit and cannot be answered as unchanged.
  EXPECT_EQ(error_of(shop.update(shop.update_body(received, 2, {{"note", "y"}}))),
            "Không thể cập nhật đơn hàng ở trạng thái hiện tại");
}

TEST(SellOrderUpdate, AnUnchangedBodyIsNoDataChangeAndWritesNothing) {
  UpdateShop shop;
  const std::string order = shop.seed_sale(2, 2);
  // The first edit stores the note and the lines as an edit writes them; the same body sent again
  // then has nothing left to change.
  ASSERT_EQ(error_of(shop.update(shop.update_body(order, 2, {{"note", "giao sáng"}}))), "ok");
  const std::string before = shop.footprint(order);
  EXPECT_EQ(error_of(shop.update(shop.update_body(order, 2, {{"note", "giao sáng"}}))), "Không có dữ liệu thay đổi");
  // Client keys outside the rules are dropped before the comparison.
  EXPECT_EQ(error_of(shop.update(shop.update_body(
                order, 2, {{"note", "giao sáng"}, {"kindOfOrder", 2}, {"moneyPay", 5}, {"productIds", {"x"}}}))),
            "Không có dữ liệu thay đổi");
  // Covers both refused attempts, as no footprint is taken between them.
  EXPECT_EQ(shop.footprint(order), before);
}

TEST(SellOrderUpdate, NoteEditRewritesLinesAndSearchTextOnly) {
  UpdateShop shop;
  // The changeStatusTime is seeded on the order row and not handed to the line, so finding it on
  // the line later shows that the edit copied it there.
  const std::string order = shop.seed_sale(2, 2, {5000}, {{"changeStatusTime", kUpdateOrderTime}});
  TJson answer = shop.update(shop.update_body(order, 2, {{"note", "Giao Buổi Sáng"}}));
  ASSERT_EQ(error_of(answer), "ok");
  ASSERT_EQ(keys_of(answer), (std::vector<std::string>{"error", "order"}));
  const Json row = shop.order_row(order);
  EXPECT_EQ(row["note"], "Giao Buổi Sáng");
  // The search text is kept in lower case without accents, so "Giao Buổi Sáng" is found as "giao
  // buoi sang". It is rebuilt with the customer's phone number in it, although the edit touched
  // only the note.
  EXPECT_NE(row["textSearch"].get<std::string>().find("giao buoi sang"), std::string::npos) << row["textSearch"];
  EXPECT_NE(row["textSearch"].get<std::string>().find("0912345678"), std::string::npos);
  EXPECT_EQ(row["noQuantity"], 2);
  EXPECT_EQ(row["noProduct"], 1);
  EXPECT_EQ(row["statusOfOrder"], 2);
  EXPECT_EQ(row["moneyPay"], 5000);
  const std::vector<Json> lines = shop.lines_of(order);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["changeStatusTime"], kUpdateOrderTime);
  EXPECT_EQ(lines[0]["orderStatus"], 2);
  EXPECT_EQ(lines[0]["contactId"], shop.customer);
  // The body sends no priceCost, so the rewritten line has to get its cost from stored data.
  EXPECT_EQ(lines[0]["priceCost"], 6000);
  EXPECT_EQ(shop.pays_of(order)[0]["amount"], 5000);
  // The total did not fall, so no cut-back ran and originAmount stays unset.
  EXPECT_TRUE(shop.pays_of(order)[0]["originAmount"].is_null());
  EXPECT_EQ(answer["order"]["SellLines"][0]["Product"]["productId"], shop.product);
}

TEST(SellOrderUpdate, LowerTotalCutsPaymentsBackKeepingTheirFirstAmount) {
  UpdateShop shop;
  // 30 pens at 10000 make 300000, which the two payments cover in full. Going down to 15 pens
  // halves the total, so up to 150000 may be refunded and 150001 is one too many.
  const std::string order = shop.seed_sale(2, 30, {100000, 200000});
  const TJson refund = {{"moneyPay", 150000}, {"typeOfMoneyId", "cash"}};
  EXPECT_EQ(error_of(shop.update(
                shop.update_body(order, 15, {{"refundData", {{"moneyPay", 150001}, {"typeOfMoneyId", "cash"}}}}))),
            "Số tiền hoàn cho khách (150.001đ) vượt quá số cần hoàn (150.000đ)");
  ASSERT_EQ(error_of(shop.update(shop.update_body(order, 15, {{"refundData", refund}}))), "ok");
  // Values stay as Json so that an unset originAmount shows up as a plain mismatch. The
  // comparisons below also need the payments in the order in which they were recorded.
  auto amounts = [&] {
    std::vector<std::pair<Json, Json>> out;
    for (const Json& pay : shop.pays_of(order)) out.emplace_back(pay["amount"], pay["originAmount"]);
    return out;
  };
  using Pairs = std::vector<std::pair<Json, Json>>;
  EXPECT_EQ(amounts(), (Pairs{{100000, 100000}, {50000, 200000}}));
  EXPECT_EQ(shop.order_row(order)["moneyPay"], 150000);
  EXPECT_EQ(shop.order_row(order)["netAmount"], 150000);
  // The second cut starts from the 150000 now recorded as paid, not from the first 300000, so 12
  // pens leave 30000 to refund. The second payment falls to 20000 and still remembers 200000.
  ASSERT_EQ(error_of(shop.update(
                shop.update_body(order, 12, {{"refundData", {{"moneyPay", 30000}, {"typeOfMoneyId", "cash"}}}}))),
            "ok");
  EXPECT_EQ(amounts(), (Pairs{{100000, 100000}, {20000, 200000}}));
  EXPECT_EQ(shop.order_row(order)["moneyPay"], 120000);
}

TEST(SellOrderUpdate, TotalCutToZeroLeavesNothingRecordedAsPaid) {
  UpdateShop shop;
  const std::string order = shop.seed_sale(2, 10, {100000}, {{"moneyFromCustomer", 100000}});
  // A quantity of 0 sets the line and order amounts to 0 but keeps one line in the body, as the
  // intake refuses an empty list. The refund has to cover the full 100000.
  TJson body = shop.update_body(order, 0, {{"refundData", {{"moneyPay", 100000}, {"typeOfMoneyId", "cash"}}}});
  ASSERT_EQ(error_of(shop.update(body)), "ok");
  const Json row = shop.order_row(order);
  EXPECT_EQ(row["netAmount"], 0);
  EXPECT_EQ(row["moneyPay"], 0);
  EXPECT_EQ(row["moneyFromCustomer"], 100000);
  // The payment row is kept at 0 with its first amount noted, rather than deleted.
  EXPECT_EQ(shop.pays_of(order)[0]["amount"], 0);
  EXPECT_EQ(shop.pays_of(order)[0]["originAmount"], 100000);
}

TEST(SellOrderUpdate, TimeChangeOfReceivedOrderStampsReceivedTime) {
  UpdateShop shop;
  // Both orders start with the same stamps, including a "5" entry on the waiting one, so the
  // differences below come from the status alone.
  const Json tracking = {{"1", kUpdateOrderTime}, {"5", kUpdateOrderTime}};
  const std::string received = shop.seed_sale(5, 2, {}, {{"trackingTime", tracking}, {"changeStatusTime", kUpdateOrderTime}});
  const std::string waiting = shop.seed_sale(1, 2, {}, {{"trackingTime", tracking}, {"changeStatusTime", kUpdateOrderTime}});
  // One day after the seeded time. Neither order has payments, so the payment-time rule has
  // nothing to compare it with.
  const std::string moved = "2026-05-08T03:00:00.000Z";
  ASSERT_EQ(error_of(shop.update(shop.update_body(received, 2, {{"time", moved}}))), "ok");
  ASSERT_EQ(error_of(shop.update(shop.update_body(waiting, 2, {{"time", moved}}))), "ok");
  const Json r = shop.order_row(received);
  EXPECT_EQ(r["time"], moved);
  EXPECT_EQ(r["changeStatusTime"], moved);
  EXPECT_EQ(r["receivedTime"], moved);
  EXPECT_EQ(r["trackingTime"], (Json{{"1", kUpdateOrderTime}, {"5", moved}}));
  // The lines carry copies of the order's times and have to move with it.
  EXPECT_EQ(shop.lines_of(received)[0]["changeStatusTime"], moved);
  EXPECT_EQ(shop.lines_of(received)[0]["time"], moved);
  const Json w = shop.order_row(waiting);
  EXPECT_EQ(w["time"], moved);
  EXPECT_EQ(w["changeStatusTime"], moved);
  EXPECT_TRUE(w["receivedTime"].is_null());
  // Not even the entry for the order's own status 1 moves.
  EXPECT_EQ(w["trackingTime"], tracking);
}

TEST(SellOrderUpdate, DeliveringOrderNeedingMoreThanTheStockIsShort) {
  UpdateShop shop;
  const std::string delivering = shop.seed_sale(4, 2);
  const std::string before = shop.footprint(delivering);
  // 10 left in stock: 11 more than the order had is one too many.
  TJson answer = shop.update(shop.update_body(delivering, 13));
  // A shortage answers with a plain "ERROR" and the details beside it: inventoryData has an entry
  // for the short product and the message names it.
  EXPECT_EQ(answer.value("error", TJson()), "ERROR");
  ASSERT_TRUE(answer.contains("inventoryData")) << answer.dump();
  ASSERT_EQ(answer["inventoryData"].size(), 1u);
  EXPECT_NE(answer.value("ms", std::string()).find("Bút"), std::string::npos) << answer.dump();
  EXPECT_EQ(shop.footprint(delivering), before);
  // 12 pens are 10 more than the order had, exactly what is in stock, so the limit itself is
  // allowed. This also shows that the check counts the increase and not the whole quantity.
  EXPECT_EQ(error_of(shop.update(shop.update_body(delivering, 12))), "ok");
  // An order whose goods have not left is not held to the stock.
  const std::string waiting = shop.seed_sale(1, 2);
  // 50 pens are far beyond the 10 the shop began with, so passing here means that no stock check
  // held the order back.
  EXPECT_EQ(error_of(shop.update(shop.update_body(waiting, 50))), "ok");
}

}  // namespace

// Hand-recorded debts through HTTP: create, update and delete with their
// refusals and the guards of documents, payments and retained change.
#include "paybook_fixture.hpp"

namespace mirel::test {
namespace {


// Adds nothing to PayBookShop. Each test builds its own shop, so the row counts and contact totals
// it checks come from its own entries alone. Debts go in through the create route when running
// totals matter, and are seeded directly when a test needs a state that route does not give, such
// as an order reference, a part payment or a closed entry.
struct DebtEntries : PayBookShop {};

TEST(PayBookDebtEntry, CreateStoresTheDebtAndRecomputesTheContact) {
  DebtEntries shop;
  std::string c = shop.seed_contact("Nguyễn Văn An");
  // The amount and the cash flag are sent as text to check that both are converted: "250000" must
  // come back as a number. referFromId is sent to check that it is dropped, since a hand-recorded
  // debt may not claim to come from a document.
  TJson reply = shop.post("/paybook/create", {{"contactId", c},
                                              {"type", 2},
                                              {"amount", "250000"},
                                              {"time", kDay},
                                              {"typeOfMoneyId", kCashSourceId},
                                              {"note", "Nợ tiền hàng"},
                                              {"referFromId", "X"},
                                              {"writeCashBook", "false"}});
  ASSERT_TRUE(ok(reply)) << reply.dump();
  const TJson& book = reply["payBook"];
  EXPECT_EQ(book["amount"], 250000);
  EXPECT_EQ(book["remain"], 250000);
  EXPECT_EQ(book["type"], 2);
  // The reply's entry carries no running total, while the stored row read below has it as 250000.
  EXPECT_TRUE(book["debtAmount"].is_null());
  EXPECT_TRUE(book["referFromId"].is_null());
  EXPECT_EQ(book["contactName"], "Nguyễn Văn An");
  EXPECT_EQ(book["employeeId"], shop.session.ownerId);
  // A create answers with the contact's total after the new debt, unlike update and delete, which
  // answer with the total before the change.
  EXPECT_EQ(reply["customer"]["debtFromBuyer"], 250000);

  Json stored = shop.entry(book["payBookId"]);
  EXPECT_EQ(stored["debtAmount"], 250000);
  // Contact name, phone, note and amount, joined in lower case with the Vietnamese accents
  // removed. The phone is the one seed_contact gives by default.
  EXPECT_EQ(stored["textSearch"], "nguyen van an 0901234567 no tien hang 250000");
}

TEST(PayBookDebtEntry, CreateRefusalsLeaveNothingBehind) {
  DebtEntries shop;
  std::string c = shop.seed_contact("An");
  std::string gone = shop.seed_contact("Bình", {{"active", false}});
  // Valid as it stands, so each case fails only because of the single field it replaces.
  const TJson base = {{"contactId", c}, {"type", 1}, {"amount", 100}, {"time", kDay}, {"typeOfMoneyId", kCashSourceId}};
  struct Case {
    const char* name;
    TJson changes;
    TJson answer;
  };
  // Zero passes the body check and gets its own message, while negative and infinite amounts are
  // stopped by validation. The flag "no" is refused although "false" is accepted in the test
  // above.
  const std::vector<Case> cases = {
      {"zero amount", {{"amount", 0}}, refusal("Số tiền không hợp lệ")},
      {"negative amount", {{"amount", -5}}, kValidate},
      {"infinite amount", {{"amount", "inf"}}, kValidate},
      {"payment type", {{"type", 22}}, kValidate},
      {"far future", {{"time", "2099-01-01T00:00:00.000Z"}}, kValidate},
      {"cash flag no", {{"writeCashBook", "no"}}, kValidate},
      {"no money source", {{"typeOfMoneyId", ""}}, kValidate},
      {"inactive contact", {{"contactId", gone}}, refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa")},
  };
  for (const Case& k : cases) {
    // A fresh copy for each case keeps one case's change out of the next.
    TJson body = base;
    for (auto it = k.changes.begin(); it != k.changes.end(); ++it) body[it.key()] = it.value();
    EXPECT_EQ(shop.post("/paybook/create", body), k.answer) << k.name;
  }
  EXPECT_EQ(shop.count("PayBooks"), 0);
}

TEST(PayBookDebtEntry, UpdateMovesAmountAndKeepsTheOldTotalsInTheReply) {
  DebtEntries shop;
  std::string c = shop.seed_contact("An");
  std::string id = shop.create_debt(c, 2, 300, kDay);
  TJson reply = shop.put("/paybook/update", {{"payBookId", id}, {"amount", 500}, {"note", "sửa"}});
  ASSERT_TRUE(ok(reply)) << reply.dump();
  // The reply still shows 300, the total before the update; the contact row read below already has
  // 500.
  EXPECT_EQ(reply["customer"]["debtFromBuyer"], 300);
  Json stored = shop.entry(id);
  EXPECT_EQ(stored["amount"], 500);
  // Nothing was paid on this debt, so its remainder moves with the amount.
  EXPECT_EQ(stored["remain"], 500);
  EXPECT_EQ(stored["note"], "sửa");
  EXPECT_EQ(shop.contact(c)["debtFromBuyer"], 500);

  // Moving the debt later recomputes from its old position: the later debt's
  // running value now comes before it.
  std::string later = shop.create_debt(c, 2, 50, "2024-05-02T03:00:00.000Z");
  // Before the move the running values are 500 and then 550. Afterwards the 50 comes first and
  // this debt ends at 50 + 500 = 550. Recomputing only from the new date would leave the other
  // debt at 550.
  ASSERT_TRUE(ok(shop.put("/paybook/update", {{"payBookId", id}, {"time", "2024-05-03T03:00:00.000Z"}})));
  EXPECT_EQ(shop.entry(later)["debtAmount"], 50);
  EXPECT_EQ(shop.entry(id)["debtAmount"], 550);
  EXPECT_EQ(shop.entry(id)["time"], "2024-05-03T03:00:00.000Z");
}

TEST(PayBookDebtEntry, UpdateAndDeleteGuards) {
  DebtEntries shop;
  std::string c = shop.seed_contact("An");
  std::string from_order = shop.seed_entry(c, 2, 100, kDay, {{"referFromId", "O1"}, {"referFromName", "Sell_Order"}});
  std::string from_warehouse = shop.seed_entry(c, 2, 100, kDay, {{"warehouseId", "W1"}});
  // A partly paid debt: 60 open + 40 paid = 100. The type 22 entry below is the payment that took
  // the 40.
  std::string paid = shop.seed_entry(c, 2, 100, kDay, {{"remain", 60}, {"paid", 40}});
  std::string payment = shop.seed_entry(c, 22, 40, kDay, {{"payForIds", {paid}}, {"mapAmount", {{paid, 40}}}});
  std::string closed = shop.seed_entry(c, 1, 100, kDay, {{"aliveStatus", 0}});
  std::string offset = shop.seed_entry(c, 1, 100, kDay);
  // This entry belongs to an order and names the debt in payForIds, which is what locks it. The
  // debt's own remainder is still the full 100, so the lock cannot come from its paid amount.
  shop.seed_entry(c, 33, 100, kDay, {{"orderId", "O2"}, {"payForIds", {offset}}});
  const TJson not_exist = refusal("Không tồn tại khoản nợ");
  const TJson from_document = refusal("Không thể cập nhật khoản nợ phát sinh từ đơn hàng");
  const TJson offset_refusal = refusal(
      "Khoản nợ đang được dùng cấn trừ cho đơn hàng hoặc phiếu trả hàng. Hãy hủy chứng từ liên quan trước khi sửa "
      "hoặc xóa khoản nợ.");
  // Some cases fix the order of the checks. An amount of 0 on the paid debt answers with the
  // invalid amount, not with the payment history. The warehouse case sends the time the debt
  // already has, so sending the field is enough to be refused. Notes stay editable on order debts
  // and closed entries, but not on an offset debt.
  const std::vector<RouteCase> cases = {
      {"order amount", "/paybook/update", {{"payBookId", from_order}, {"amount", 200}}, from_document},
      {"order note", "/paybook/update", {{"payBookId", from_order}, {"note", "ghi chú"}}, kOk},
      {"warehouse time", "/paybook/update", {{"payBookId", from_warehouse}, {"time", kDay}}, from_document},
      {"paid amount",
       "/paybook/update",
       {{"payBookId", paid}, {"amount", 200}},
       refusal("Không thể cập nhật khoản nợ đã có lịch sử thanh toán")},
      {"zero amount", "/paybook/update", {{"payBookId", paid}, {"amount", 0}}, refusal("Số tiền không hợp lệ")},
      {"payment update", "/paybook/update", {{"payBookId", payment}, {"note", "x"}}, not_exist},
      {"offset update", "/paybook/update", {{"payBookId", offset}, {"note", "x"}}, offset_refusal},
      {"closed note", "/paybook/update", {{"payBookId", closed}, {"note", "x"}}, kOk},
      {"unknown", "/paybook/delete", {{"payBookId", "nope"}}, not_exist},
      {"payment delete", "/paybook/delete", {{"payBookId", payment}}, not_exist},
      {"closed delete",
       "/paybook/delete",
       {{"payBookId", closed}},
       refusal("Không thể thao tác với giao dịch đã đóng")},
      {"paid delete", "/paybook/delete", {{"payBookId", paid}}, kValidate},
      {"offset delete", "/paybook/delete", {{"payBookId", offset}}, offset_refusal},
      {"no id", "/paybook/delete", TJson::array(), kValidate},
  };
  for (const RouteCase& k : cases) {
    TJson answer = shop.send(k.route, k.body);
    // A successful reply carries more than kOk, so only its success is checked. The successful
    // cases change nothing but notes, which lets all cases share one shop.
    if (k.answer == kOk) {
      EXPECT_TRUE(ok(answer)) << k.name << " " << answer.dump();
    } else {
      EXPECT_EQ(answer, k.answer) << k.name;
    }
  }
  EXPECT_EQ(shop.entry(from_order)["amount"], 100);
  EXPECT_EQ(shop.entry(paid)["amount"], 100);
  // Six named entries plus the unnamed type 33 one: no refused delete removed a row.
  EXPECT_EQ(shop.count("PayBooks"), 7);
}

TEST(PayBookDebtEntry, RetainedChangeEntriesCannotBeChangedAlone) {
  DebtEntries shop;
  std::string c = shop.seed_contact("An");
  // The credit names its order, and the order names the credit back under retainedChange. The
  // delete must be refused because the two belong together.
  std::string credit = shop.seed_entry(c, 1, 20, kDay, {{"orderId", "O1"}});
  shop.insert("SellOrders", {{"orderId", "O1"},
                             {"shopId", shop.session.shopId},
                             {"contactId", c},
                             {"extraInfo", {{"retainedChange", {{"payBookId", credit}}}}}});
  TJson answer = shop.del("/paybook/delete", {{"payBookId", credit}});
  EXPECT_EQ(answer, refusal("Đơn có tiền thừa giữ vào công nợ không được sửa hoặc xóa giao dịch riêng. Vui lòng hủy "
                            "đơn để xử lý toàn bộ khoản thu."));
  EXPECT_TRUE(shop.entry_exists(credit));
}

TEST(PayBookDebtEntry, DeleteRemovesTheDebtAndAnswersTheTotalsBefore) {
  DebtEntries shop;
  std::string c = shop.seed_contact("An");
  std::string first = shop.create_debt(c, 1, 100, kDay);
  std::string second = shop.create_debt(c, 1, 40, "2024-05-02T03:00:00.000Z");
  TJson reply = shop.del("/paybook/delete", {{"payBookId", first}});
  ASSERT_TRUE(ok(reply)) << reply.dump();
  // The total before the delete, 100 + 40 = 140.
  EXPECT_EQ(reply["customer"]["debtFromSeller"], 140);
  EXPECT_FALSE(shop.entry_exists(first));
  // Entered second, this debt had a running value of 140; removing the one before it brings that
  // down to 40.
  EXPECT_EQ(shop.entry(second)["debtAmount"], 40);
  EXPECT_EQ(shop.contact(c)["debtFromSeller"], 40);
}

}  // namespace
}  // namespace mirel::test

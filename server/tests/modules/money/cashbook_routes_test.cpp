// Cash-book vouchers through HTTP: create and update with their guards and
// the money-source moves with their shift lines; delete with its guards;
// the detail and the list of a time range.
#include <fmt/format.h>

#include "paybook_fixture.hpp"

namespace mirel::test {
namespace {

// Both voucher helpers use this time by default, and it is also the first minute of the range in
// the list test.
const std::string kTime = "2024-05-01T03:00:00.000Z";

// The body with the extra keys set.
TJson with(TJson body, const TJson& extra) {
  // The body is a copy, so the caller's object keeps its values. A key given as null is set to
  // null, not removed; a test that needs a key to be absent has to erase it.
  for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
  return body;
}

struct CashShop : PayBookShop {
  // classifyId is sent as an explicit null because a body without the key fails validation. The
  // amount is JSON so that a test can pass text as well as numbers.
  TJson voucher(int type, const TJson& amount, const std::string& source = kCashSourceId) {
    return {{"amount", amount}, {"typeOfMoneyId", source}, {"classifyId", nullptr}, {"time", kTime}, {"type", type}};
  }
  // Goes through the route, so the money source moves along with the stored entry. Use this helper
  // when a later check is about balances.
  std::string create(const TJson& body) {
    TJson reply = post("/cashbook/create", body);
    EXPECT_TRUE(ok(reply)) << reply.dump();
    return reply.value("cashBookId", "");
  }
  // Writes the row directly: no validation, no balance move and no shift line. It can therefore
  // build vouchers the create route would not, such as one without a money source. The given
  // fields override the defaults.
  std::string seed_voucher(const Json& fields) {
    Json record = {{"shopId", session.shopId}, {"amount", 100}, {"type", 1}, {"time", kTime}, {"typeOfMoneyId", kCashSourceId}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return insert("CashBooks", record).value("cashBookId", "");
  }
  std::vector<Json> shift_lines() { return rows("ShiftLines", {}); }
};

TEST(CashBookRoutes, CreateMovesTheSourceAndTheOpenShift) {
  CashShop shop;
  double cash = shop.balance(kCashSourceId);
  // The amount is sent as text and has to be stored as a number. The employee "x" from the body is
  // ignored in favour of the session's owner.
  std::string receipt = shop.create(with(shop.voucher(1, "150000"), {{"note", "Thu tiền"}, {"employeeId", "x"}}));
  EXPECT_EQ(shop.balance(kCashSourceId), cash + 150000);
  // No shift is open yet, so the money moves without a shift line.
  EXPECT_TRUE(shop.shift_lines().empty());
  Json stored = shop.row("CashBooks", receipt);
  EXPECT_EQ(stored["amount"], 150000);
  EXPECT_EQ(stored["employeeId"], shop.session.ownerId);
  EXPECT_EQ(stored["validTax"], true);
  EXPECT_EQ(stored["textSearch"], "150000 thu tien");
  EXPECT_TRUE(stored["referFromId"].is_null());

  // From here on the owner has a shift, and the next voucher must leave a line in it.
  shop.insert("Shifts", {{"shiftId", "SH1"}, {"shopId", shop.session.shopId}, {"employeeId", shop.session.ownerId}});
  shop.create(shop.voucher(2, 100));
  // The receipt of 150000 less the payment of 100.
  EXPECT_EQ(shop.balance(kCashSourceId), cash + 149900);
  auto lines = shop.shift_lines();
  ASSERT_EQ(lines.size(), 1u);
  // The shift line carries the sign of the movement, so a payment of 100 is -100, while the
  // voucher itself was sent with a positive amount.
  EXPECT_EQ(lines[0]["amount"], -100);
  EXPECT_EQ(lines[0]["action"], "Create_CashBook");
}

TEST(CashBookRoutes, CreateRefusalsLeaveNothingBehind) {
  CashShop shop;
  // The contact exists but is inactive, and the answer is the same wording that covers a missing
  // one.
  std::string gone = shop.seed_contact("An", {{"active", false}});
  const TJson invalid_amount = refusal("Số tiền không hợp lệ");
  struct Case {
    const char* name;
    TJson body;
    TJson answer;
  };
  TJson no_classify = shop.voucher(1, 10);
  no_classify.erase("classifyId");
  // Two layers answer here. A non-finite amount, an unknown type or a missing classifyId fails
  // validation, whereas zero, a negative amount or an empty classifyId passes it and gets a
  // specific message. The text "0" is converted first and so is refused like the number 0.
  const std::vector<Case> cases = {
      {"zero", shop.voucher(1, 0), invalid_amount},
      {"negative", shop.voucher(1, -5), invalid_amount},
      {"zero text", shop.voucher(1, "0"), invalid_amount},
      {"infinite", shop.voucher(1, "inf"), kValidate},
      {"type 3", shop.voucher(3, 10), kValidate},
      {"no classifyId", no_classify, kValidate},
      {"empty classifyId", with(shop.voucher(1, 10), {{"classifyId", ""}}), refusal("Dữ liệu không hợp lệ")},
      {"inactive contact", with(shop.voucher(1, 10), {{"contactId", gone}}),
       refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa")},
  };
  for (const Case& k : cases) EXPECT_EQ(shop.post("/cashbook/create", k.body), k.answer) << k.name;
  // One check after all cases is enough, since a row left by any of them would show up in the
  // count.
  EXPECT_EQ(shop.count("CashBooks"), 0);
}

TEST(CashBookRoutes, UpdateMovesTheDifferenceAndGuardsDocuments) {
  CashShop shop;
  double cash = shop.balance(kCashSourceId), bank = shop.balance(kBankSourceId);
  std::string receipt = shop.create(with(shop.voucher(1, 100), {{"note", "cũ"}}));
  // Just the difference moves: the receipt already put 100 into cash, so raising it to 150 adds
  // 50.
  ASSERT_EQ(shop.put("/cashbook/update", {{"cashBookId", receipt}, {"amount", 150}}), kOk);
  EXPECT_EQ(shop.balance(kCashSourceId), cash + 150);
  // Changing the source alone moves the whole current amount, the 150 and not the original 100,
  // from cash to the bank.
  ASSERT_EQ(shop.put("/cashbook/update", {{"cashBookId", receipt}, {"typeOfMoneyId", kBankSourceId}}), kOk);
  EXPECT_EQ(shop.balance(kCashSourceId), cash);
  EXPECT_EQ(shop.balance(kBankSourceId), bank + 150);
  // The type cannot be changed by an update: it is accepted in the body and ignored. An empty note
  // is stored as given, but the search text keeps the old word "cu" beside the new amount.
  ASSERT_EQ(shop.put("/cashbook/update", {{"cashBookId", receipt}, {"note", ""}, {"type", 2}}), kOk);
  Json stored = shop.row("CashBooks", receipt);
  EXPECT_EQ(stored["type"], 1);
  EXPECT_EQ(stored["note"], "");
  EXPECT_EQ(stored["textSearch"], "150 cu");

  std::string from_order =
      shop.seed_voucher({{"referFromId", "O1"}, {"referFromName", "Sell_Order"}, {"classifyId", "cat"}});
  std::string no_source = shop.seed_voucher({{"typeOfMoneyId", nullptr}});
  const TJson has_order = refusal("Không thể cập nhật khoản thu chi phát sinh từ đơn hàng hoặc sổ nợ");
  const TJson missing_source =
      refusal("Phiếu thiếu nguồn tiền. Vui lòng đối soát trước khi thay đổi số tiền hoặc nguồn tiền.");
  struct Case {
    const char* name;
    TJson body;
    TJson answer;
  };
  // For an entry that came from an order, the guard compares the body with the stored values.
  // Another amount is refused, and leaving out the category counts as a change too, while
  // repeating the amount, category and source lets a new note through. A voucher without a source
  // likewise accepts a note as long as its amount stays 100.
  const std::vector<Case> cases = {
      {"order amount",
       {{"cashBookId", from_order}, {"amount", 120}, {"classifyId", "cat"}, {"typeOfMoneyId", kCashSourceId}},
       has_order},
      {"order without category", {{"cashBookId", from_order}, {"amount", 100}, {"typeOfMoneyId", kCashSourceId}}, has_order},
      {"order note",
       {{"cashBookId", from_order},
        {"amount", 100},
        {"classifyId", "cat"},
        {"typeOfMoneyId", kCashSourceId},
        {"note", "ghi chú"}},
       kOk},
      {"no source amount", {{"cashBookId", no_source}, {"amount", 120}}, missing_source},
      {"no source note", {{"cashBookId", no_source}, {"amount", 100}, {"classifyId", nullptr}, {"note", "x"}}, kOk},
      {"zero amount", {{"cashBookId", receipt}, {"amount", 0}}, refusal("Số tiền không hợp lệ")},
      {"text amount", {{"cashBookId", receipt}, {"amount", "abc"}}, kValidate},
      {"other shop", {{"cashBookId", "nope"}}, refusal("Không tồn tại khoản thu-chi")},
  };
  for (const Case& k : cases) EXPECT_EQ(shop.put("/cashbook/update", k.body), k.answer) << k.name;
  EXPECT_EQ(shop.row("CashBooks", from_order)["amount"], 100);
  EXPECT_EQ(shop.row("CashBooks", from_order)["note"], "ghi chú");
  // Neither the refused updates nor the accepted note edits may move money, so the bank still
  // holds the 150 from the first part.
  EXPECT_EQ(shop.balance(kBankSourceId), bank + 150);
}

TEST(CashBookRoutes, DeleteReversesTheSourceAndKeepsRetainedChangeWhole) {
  CashShop shop;
  double cash = shop.balance(kCashSourceId);
  std::string receipt = shop.create(shop.voucher(1, 100));
  std::string payment = shop.create(shop.voucher(2, 40));
  // The order's retained change names another cash entry, not the receipt seeded next. That
  // receipt is still refused, because the order having a retained change is enough.
  shop.insert("SellOrders", {{"orderId", "O1"},
                             {"shopId", shop.session.shopId},
                             {"extraInfo", {{"retainedChange", {{"cashBookId", "other"}}}}}});
  std::string sale_receipt = shop.seed_voucher({{"referFromId", "O1"}, {"referFromName", "Sell_Order"}});
  // No sell order O9 exists, so there is no retained change to protect and the receipt may be
  // deleted.
  std::string gone_sale = shop.seed_voucher({{"referFromId", "O9"}, {"referFromName", "Sell_Order"}, {"amount", 7}});
  std::string no_source = shop.seed_voucher({{"typeOfMoneyId", ""}});
  struct Case {
    const char* name;
    std::string id;
    TJson answer;
  };
  const std::vector<Case> cases = {
      {"sale with retained change", sale_receipt,
       refusal("Phiếu thu thuộc đơn có xử lý tiền thừa không được xóa riêng. Vui lòng hủy đơn để hoàn tác toàn bộ "
               "khoản thu và công nợ.")},
      {"no source", no_source, refusal("Phiếu thiếu nguồn tiền. Vui lòng đối soát trước khi xóa.")},
      {"unknown", "nope", refusal("Không tồn tại khoản thu-chi")},
      {"receipt", receipt, kOk},
      {"payment", payment, kOk},
      {"sale gone", gone_sale, kOk},
  };
  for (const Case& k : cases) EXPECT_EQ(shop.del("/cashbook/delete", {{"cashBookId", k.id}}), k.answer) << k.name;
  EXPECT_EQ(shop.del("/cashbook/delete", TJson::object()), kValidate);
  // Five vouchers were made and three deleted; the two refused ones remain.
  EXPECT_EQ(shop.count("CashBooks"), 2);
  // The created receipt and payment cancel out when they are deleted. The 7 was seeded without
  // entering the balance, so deleting it takes cash 7 below the start.
  EXPECT_EQ(shop.balance(kCashSourceId), cash - 7);
}

TEST(CashBookRoutes, DetailShowsContactAndItsOwnRetainedChange) {
  CashShop shop;
  std::string c = shop.seed_contact("An", {{"active", false}, {"isCustomer", true}});
  std::string with_contact = shop.seed_voucher({{"contactId", c}});
  std::string kept = shop.seed_voucher({{"referFromId", "O1"}, {"referFromName", "Sell_Order"}});
  std::string other = shop.seed_voucher({{"referFromId", "O1"}, {"referFromName", "Sell_Order"}});
  // The order is built after the vouchers because its retained change has to name the id of one of
  // them.
  const Json rc = {{"cashBookId", kept}, {"status", "pending"}};
  shop.insert("SellOrders",
              {{"orderId", "O1"}, {"shopId", shop.session.shopId}, {"extraInfo", {{"retainedChange", rc}}}});
  // An inactive contact is still shown in the detail, unlike on create, where it is refused.
  TJson detail = shop.get("/cashbook/" + with_contact)["cashBook"];
  EXPECT_EQ(detail["Contact"]["fullName"], "An");
  EXPECT_EQ(detail["Contact"]["isCustomer"], true);
  EXPECT_EQ(shop.get("/cashbook/" + kept)["cashBook"]["retainedChange"], rc);
  // Both receipts come from the same order, but the retained change is shown just on the one whose
  // id it names.
  TJson plain = shop.get("/cashbook/" + other)["cashBook"];
  EXPECT_FALSE(plain.contains("retainedChange"));
  EXPECT_EQ(plain["Contact"], nullptr);
  EXPECT_EQ(shop.get("/cashbook/nope"), refusal("Không tồn tại khoản thu-chi"));
}

TEST(CashBookRoutes, ListOfATimeRange) {
  CashShop shop;
  // Minutes 00 to 22 with alternating types give 12 receipts at the even minutes and 11 payments
  // at the odd ones.
  for (int i = 0; i < 23; ++i)
    shop.seed_voucher({{"type", i % 2 == 0 ? 1 : 2}, {"time", fmt::format("2024-05-01T03:{:02}:00.000Z", i)}});
  shop.seed_voucher({{"time", "2024-06-01T03:00:00.000Z"}});
  // The end is the exact time of the last voucher, so the count of 23 also proves that both ends
  // of the range are included.
  const std::string range = "/cashbook/list?startTime=2024-05-01T03:00:00.000Z&endTime=2024-05-01T03:22:00.000Z";
  TJson first = shop.get(range);
  EXPECT_EQ(first["count"], 23);
  EXPECT_EQ(first["cashbooks"].size(), 20u);
  EXPECT_EQ(first["cashbooks"][0]["time"], "2024-05-01T03:22:00.000Z");
  // A page holds 20 rows, so the second has the remaining 3. The total comes with the first page
  // and is null here.
  TJson second = shop.get(range + "&page=2");
  EXPECT_EQ(second["count"], nullptr);
  EXPECT_EQ(second["cashbooks"].size(), 3u);
  EXPECT_EQ(shop.get(range + "&filter=%7B%22type%22%3A%5B1%5D%7D")["count"], 12);  // {"type":[1]}
  // An empty type list does not restrict anything, and neither does a filter that cannot be
  // parsed, so all 23 are counted.
  EXPECT_EQ(shop.get(range + "&filter=%7B%22type%22%3A%5B%5D%7D")["count"], 23);   // {"type":[]}
  EXPECT_EQ(shop.get(range + "&filter=not-json")["count"], 23);
  // A search of one space passes validation and finds everything; an empty search value is
  // refused.
  EXPECT_EQ(shop.get(range + "&textSearch=%20")["count"], 23);
  EXPECT_EQ(shop.get(range + "&textSearch="), kValidate);
  EXPECT_EQ(shop.get("/cashbook/list?endTime=2024-05-02"), kValidate);
}

}  // namespace
}  // namespace mirel::test

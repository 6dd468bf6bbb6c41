// Cash-book entries of orders and rentals (notes, amounts, what leaves no
// entry), the edits of pay-book payments' cash entries, and the share-out of
// receipts when a pre-order is split.
#include <gtest/gtest.h>

#include "modules/money/order_cash.hpp"
#include "modules/money/paybook_cash.hpp"
#include "modules/money/rent_cash.hpp"
#include "modules/money/order_books.hpp"
#include "money_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The split test also writes this instant as "2024-04-10 07:00:00", so zoneless text has to be
// read as seven hours ahead of UTC for the two to match.
constexpr const char* kT = "2024-04-10T00:00:00.000Z";

class CashEntries : public MoneyBooks {
 protected:
  // The note of the entry a builder writes, or "none".
  using Builder = Result<std::optional<Json>> (*)(DbConn&, const CashEntryContext&, const Json&, double, double);
  // Runs the builder against the real test connection, so each call that yields a note also leaves
  // a CashBooks row behind; the check on the -50 amount relies on that. The inputs are named
  // locals so they stay alive through the builder call, even if the context holds just references
  // to them.
  std::string note_of(Builder builder, const Json& document, double amount, double paid_before) {
    const Json shop_row = shop();
    const Json name = "An";
    const Json source = kCash;
    const Json time = kT;
    const CashEntryContext ctx{shop_row, name, source, time, "E1"};
    auto entry = builder(conn, ctx, document, amount, paid_before);
    EXPECT_TRUE(entry) << entry.error().text();
    // "none" covers both a failed call and a success without an entry. The expectation above tells
    // them apart, because a failure is reported there with its error text.
    return entry && *entry ? (**entry)["note"].get<std::string>() : "none";
  }

  // Flattens each row to "type amount referFromId time note". The first four fields go through
  // dump(), so text appears in quotes and numbers bare: an amount stored as "500" instead of 500
  // would not match. The note is read as a string, so a row with a null note would throw here.
  std::vector<std::string> cash_lines() {
    std::vector<std::string> out;
    for (const Json& r : rows("CashBooks"))
      out.push_back(r["type"].dump() + " " + r["amount"].dump() + " " + r["referFromId"].dump() + " " +
                    r["time"].dump() + " " + r["note"].get<std::string>());
    return out;
  }
};

TEST_F(CashEntries, OrderReceiptAndVoucherNotes) {
  // The base sale is worth 300. What was paid before plus the new amount decides the wording: 200
  // + 100 reaches 300 and gives the plain payment note, while 100 + 100 = 200 falls short and
  // gives the partial one ("một phần"). A zero amount writes no entry.
  const Json sale = Json::parse(R"({"orderId": "O1", "orderCode": "HD1", "netAmount": 300, "statusOfOrder": 5})");
  Json prepaid = sale;
  // Status 2 changes the wording to a payment in advance ("Thanh toán trước"), though the same 200
  // + 100 covers the full 300.
  prepaid["statusOfOrder"] = 2;
  Json v3 = sale;
  // With version 3 the note lists the applied 100, the 20 set against old debt and the 5 handed
  // back, and leaves out the zero credit.
  v3["extraInfo"]["retainedChange"] = Json::parse(
      R"({"version": 3, "appliedAmount": 100, "creditAmount": 0, "debtPaymentAmount": 20, "changeAmount": 5})");
  Json old_style = v3;
  // Without the version the older wording is used. It prints the zero credit, drops the change of
  // 5, and shows the text "undefined" for a field this object does not have, so the expected
  // string has to contain that word.
  old_style["extraInfo"]["retainedChange"].erase("version");
  // Money from a recall counts towards the import's 1000: 800 + 100 + 100 recalled makes it fully
  // paid. Without extraInfo the same payments reach 900 and the note turns partial.
  const Json import = Json::parse(R"({"orderId": "I1", "warehouseCode": "NH1", "netAmount": 1000, "status": 1,
                                      "extraInfo": {"moneyFromRecall": 100}})");
  Json import_no_recall = import;
  import_no_recall.erase("extraInfo");
  Json ordered = import;
  // Status 2 gives the advance wording here too, and it still reports a part: 600 + 0 + 100
  // recalled is 700 of 1000.
  ordered["status"] = 2;
  Json no_net = import;
  // A net amount of zero suppresses the entry even though 600 is being paid.
  no_net["netAmount"] = 0;
  // The net amount is not a number, yet the return entry is still written, with the plain note and
  // no partial wording.
  const Json ret = Json::parse(R"({"orderId": "R1", "orderCode": "TH1", "netAmount": "abc"})");

  // The builders run while this list is built, in the order written, so every row is already
  // stored before the first comparison. Nothing is cleared between cases; each depends on its own
  // arguments, not on earlier rows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {note_of(write_sell_order_payment_cash_book, sale, 100, 200), "Thanh toán đơn hàng HD1 của An"},
      {note_of(write_sell_order_payment_cash_book, prepaid, 100, 200), "Thanh toán trước cho đơn hàng HD1 của An"},
      {note_of(write_sell_order_payment_cash_book, sale, 100, 100), "Thanh toán một phần đơn hàng HD1 của An"},
      {note_of(write_sell_order_payment_cash_book, sale, 0, 100), "none"},
      {note_of(write_sell_order_payment_cash_book, v3, 100, 200),
       "Thanh toán đơn hàng HD1 của An; Thanh toán hàng: 100; Trừ tiền thừa vào nợ cũ: 20; Tiền trả lại: 5"},
      {note_of(write_sell_order_payment_cash_book, old_style, 100, 200),
       "Thanh toán đơn hàng HD1 của An; Thanh toán hàng: 100; Tiền thừa giữ vào công nợ: undefined; Thanh toán nợ "
       "cũ: 20; Shop nợ khách: 0"},
      {note_of(write_import_order_payment_cash_book, import, 100, 800), "Thanh toán đơn nhập hàng NH1 của An"},
      {note_of(write_import_order_payment_cash_book, import_no_recall, 100, 800),
       "Thanh toán một phần đơn nhập hàng NH1 của An"},
      {note_of(write_import_order_payment_cash_book, ordered, 600, 0),
       "Thanh toán trước một phần cho đơn nhập hàng NH1 của An"},
      {note_of(write_import_order_payment_cash_book, no_net, 600, 0), "none"},
      {note_of(write_return_order_payment_cash_book, ret, 5, 0), "Thanh toán đơn trả hàng TH1 của An"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  // A negative amount is written as it is.
  EXPECT_EQ(note_of(write_sell_order_payment_cash_book, sale, -50, 0), "Thanh toán một phần đơn hàng HD1 của An");
  // Looks the row up by its amount to show that the sign was stored and not clamped or flipped.
  EXPECT_EQ(rows("CashBooks", {StoreFilter::Eq("amount", -50)}).size(), 1u);

  const Json shop_row = shop();
  // no_name is left as a JSON null, so this entry has no party name to put in its note.
  const Json no_name, source = kCash, time = kT;
  auto other =
      write_refund_cash_book(conn, {shop_row, no_name, source, time, "E1"}, true, 40, "Return_Order", "TH1", "C1");
  ASSERT_TRUE(other && *other);
  EXPECT_EQ((**other)["type"], 2);
  EXPECT_TRUE((**other)["classifyId"].is_null());
  EXPECT_EQ((**other)["note"], "");
  EXPECT_TRUE((**other)["referFromId"].is_null());
}

// The creation cases run against one book whose balances carry on from case to case, and the later
// pickup, completion and cancel steps add to the same cash balance. Reordering the cases would
// change the expected numbers.
TEST_F(CashEntries, RentEntriesPickTheirAmountSourceAndTime) {
  struct Case {
    const char* order;
    std::vector<std::string> lines;
    double cash, bank;
  };
  // A has order type 1 and writes nothing despite its moneyCreate. In B a moneyCreate of 0 counts
  // as given, so the deposit of 500 is not used instead. C takes its amount from the text "500",
  // its source from typeOfMoneyId because the map has no moneyCreate key, and its time from
  // createdAt. D takes 70 from moneyFromCustomer, the source from the map and the order's own
  // time. C and D name no contact, hence "undefined" in their notes.
  const std::vector<Case> cases = {
      {R"({"orderId": "A", "orderType": 1, "extraInfo": {"moneyCreate": 9}})", {}, 0, 0},
      {R"({"orderId": "B", "orderType": 2, "extraInfo": {"moneyCreate": 0, "depositHoldDate": 500}})", {}, 0, 0},
      {R"({"orderId": "C", "orderCode": "CT-1", "extraInfo": {"depositHoldDate": "500",
           "mapTypeOfMoney": {"other": 1}}, "typeOfMoneyId": "c434b087-7990-5654-af4e-16fbb81eb84e",
           "createdAt": "2024-04-09T00:00:00.000Z"})",
       {R"(1 500 "C" "2024-04-09T00:00:00.000Z" Cọc giữ ngày đơn thuê CT-1 của undefined)"},
       0,
       500},
      {R"({"orderId": "D", "orderCode": "CT-2", "moneyFromCustomer": 70, "time": "2024-04-09T00:00:00.000Z",
           "extraInfo": {"mapTypeOfMoney": {"moneyCreate": "5be899f0-d00b-5992-8d6e-0f4da70c5d86"}}})",
       {R"(1 70 "D" "2024-04-09T00:00:00.000Z" Cọc giữ ngày đơn thuê CT-2 của undefined)"},
       70,
       500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    // This clears the entries but not the balances, which is why D still expects the 500 that C
    // put in the bank.
    ASSERT_TRUE(delete_rows(conn, "CashBooks", {}));
    ASSERT_TRUE(write_rent_order_create_cash_books(conn, session, Json{{"order", Json::parse(c.order)}}));
    EXPECT_EQ(cash_lines(), c.lines);
    EXPECT_EQ(balances()[kCash], c.cash);
    EXPECT_EQ(balances()[kBank], c.bank);
  }
  ASSERT_TRUE(delete_rows(conn, "CashBooks", {}));
  const Json order = Json::parse(R"({"orderId": "R", "orderCode": "CT-9", "contactId": "C1"})");
  // The text "200" is taken as a number and gives an entry; "abc" and 0 succeed without writing
  // one. A refusal for either would fail the assertion, so bad pickup money must not stop the
  // caller.
  for (Json pickup : {Json("200"), Json("abc"), Json(0)})
    ASSERT_TRUE(write_rent_pickup_cash_book(
        conn, session, Json{{"order", order}, {"moneyPickup", pickup}, {"typeOfMoneyId", kCash}, {"time", kT}}));
  ASSERT_TRUE(on_complete_rent_order_cash_book(
      conn, session,
      Json{{"order", order}, {"moneyComplete", 300}, {"needReturnMoney", 0}, {"typeOfMoneyId", kCash}, {"time", kT}}));
  PayBookChanges none;
  // With skipRefundOnCancel set, the cancel succeeds and writes no entry, although 200 is passed
  // as the money to give back.
  ASSERT_TRUE(on_cancel_rent_order_cash_books(conn, session,
                                              Json{{"order", order},
                                                   {"moneyCancel", 200},
                                                   {"contextData", {{"skipRefundOnCancel", true}}},
                                                   {"typeOfMoneyId", kCash}},
                                              none));
  EXPECT_EQ(
      cash_lines(),
      (std::vector<std::string>{
          R"(1 200 "R" "2024-04-10T00:00:00.000Z" Thu tiền khi khách nhận đồ thuê của đơn CT-9 của Nguyễn Văn An)",
          R"(1 300 "R" "2024-04-10T00:00:00.000Z" Thu tiền khi hoàn thành đơn thuê CT-9)"}));
  // 70 is left from case D, then 200 at pickup and 300 at completion make 570. The unreadable and
  // zero pickups and the cancel add nothing.
  EXPECT_EQ(balances()[kCash], 570);
  EXPECT_EQ(rows("CashBooks")[0]["employeeId"], "owner");
}

TEST_F(CashEntries, PaymentEditsReachItsCashEntry) {
  // The entry goes straight into the table, so its 300000 was never added to the cash balance,
  // which starts at 0. The search text "cu" is a marker that shows when an edit rebuilds it.
  insert("CashBooks", Json{{"cashBookId", "W"},
                           {"shopId", "S"},
                           {"contactId", "C1"},
                           {"referFromId", "P"},
                           {"referFromName", "PayBook"},
                           {"type", 1},
                           {"amount", 300000},
                           {"typeOfMoneyId", kCash},
                           {"classifyId", "6ef12397-0278-52f5-9e08-c12eb8086068"},
                           {"note", "Nguyễn Văn An trả nợ"},
                           {"time", kT},
                           {"textSearch", "cu"}});
  // The contact name carried by the payment differs from the one in the stored note, so the
  // rewritten note shows which of the two is used.
  const Json payment = {{"payBookId", "P"}, {"shopId", "S"},    {"contactId", "C1"},
                        {"type", 22},       {"amount", 300000}, {"Contact", {{"fullName", "An B"}}}};
  // Each edit passes the same payment object and puts the changed fields in the body, so what
  // earlier edits did is visible just in the stored cash entry.
  auto edit = [&](Json body) {
    return sync_pay_book_cash_book(conn, session, Json{{"payBook", payment}, {"body", body}});
  };
  // The note is trimmed and put in brackets behind the standard text, and the search text is
  // rebuilt in lower case without accents. No money moves.
  ASSERT_TRUE(edit({{"note", "  ck  "}}));
  Json w = row("CashBooks", "W");
  EXPECT_EQ(w["note"], "An B trả nợ (ck)");
  EXPECT_EQ(w["textSearch"], "ban hang 300000 an b tra no (ck)");
  EXPECT_EQ(balances()[kCash], 0);

  // A negative amount is accepted without an error but leaves the stored 300000 alone, so a caller
  // gets no sign that it was ignored.
  ASSERT_TRUE(edit({{"amount", -5}}));
  // A time without a zone is read as seven hours ahead of UTC, so 07:00 on the 12th is stored as
  // midnight UTC. The earlier "(ck)" survives, since this body brings no note.
  ASSERT_TRUE(edit({{"time", "2024-04-12 07:00:00"}}));
  w = row("CashBooks", "W");
  EXPECT_EQ(w["amount"], 300000);
  EXPECT_EQ(w["time"], "2024-04-12T00:00:00.000Z");
  EXPECT_EQ(w["textSearch"], "ban hang 300000 an b tra no (ck)");

  ASSERT_TRUE(edit({{"amount", 250000}, {"typeOfMoneyId", kBank}}));
  // Changing amount and source together takes the old 300000 out of cash and puts the new 250000
  // into the bank. Cash ends below zero because the seeded entry was never credited to it.
  EXPECT_EQ(balances(), (Json{{kCash, -300000}, {kBank, 250000}}));

  // An entry without a cash entry writes nothing; a missing shop refuses.
  Json other = payment;
  other["payBookId"] = "Q";
  ASSERT_TRUE(sync_pay_book_cash_book(conn, session, Json{{"payBook", other}, {"body", {{"amount", 1}}}}));
  other["shopId"] = "gone";
  auto refused = sync_pay_book_cash_book(conn, session, Json{{"payBook", other}, {"body", {{"note", "x"}}}});
  EXPECT_TRUE(refused);  // no cash entry in that shop: nothing to read the shop for
  // Now a cash entry matches the payment in the shop "gone", so the edit has to read that shop,
  // does not find it and is refused.
  insert("CashBooks",
         Json{{"cashBookId", "G"}, {"shopId", "gone"}, {"referFromId", "Q"}, {"referFromName", "PayBook"}});
  refused = sync_pay_book_cash_book(conn, session, Json{{"payBook", other}, {"body", {{"note", "x"}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "not auth");

  // Document entries: with a time only the entry at that instant goes.
  insert("CashBooks", Json{{"cashBookId", "D1"},
                           {"shopId", "S"},
                           {"referFromId", "O1"},
                           {"referFromName", "Sell_Order"},
                           {"type", 1},
                           {"amount", 10},
                           {"typeOfMoneyId", kCash},
                           {"time", kT}});
  // One millisecond after the entry's time counts as a different instant, so nothing is deleted
  // and the call still succeeds. A null time below drops that condition.
  ASSERT_TRUE(delete_document_cash_book(conn, "S", "O1", "Sell_Order", "2024-04-10T00:00:00.001Z", "E1", "A"));
  EXPECT_EQ(rows("CashBooks", {StoreFilter::Eq("cashBookId", "D1")}).size(), 1u);
  ASSERT_TRUE(delete_document_cash_book(conn, "S", "O1", "Sell_Order", nullptr, "E1", "A"));
  EXPECT_TRUE(rows("CashBooks", {StoreFilter::Eq("cashBookId", "D1")}).empty());
  // Deleting the receipt takes its 10 back out of cash, down from -300000.
  EXPECT_EQ(balances()[kCash], -300010);
}

TEST_F(CashEntries, SplitSharesReceiptsExactly) {
  // Receipts are put straight into the table, so the money-source balances stay at 0; the last
  // check of the test counts on that.
  auto receipt = [&](const char* id, double amount, const char* source, const char* time) {
    insert("CashBooks", Json{{"cashBookId", id},
                             {"shopId", "S"},
                             {"referFromId", "PRE"},
                             {"referFromName", "Sell_Order"},
                             {"type", 1},
                             {"amount", amount},
                             {"typeOfMoneyId", source},
                             {"time", time}});
    tick();
  };
  // Payments in pay1 belong to the new order N1 and those in pay2 to N2; the receipts still refer
  // to the order being split, PRE.
  auto split = [&](Json pay1, Json pay2) {
    return split_order_cash_books(conn, session,
                                  Json{{"order", {{"orderId", "PRE"}}},
                                       {"order1", {{"orderId", "N1"}}},
                                       {"order2", {{"orderId", "N2"}}},
                                       {"arrayPay1Info", pay1},
                                       {"arrayPay2Info", pay2}});
  };
  auto pay = [](double amount, const char* source, const char* time) {
    return Json{{"amount", amount}, {"typeOfMoneyId", source}, {"time", time}};
  };
  const char* t2 = "2024-04-11T00:00:00.000Z";
  // Empty payment lists are accepted here because the order has no receipts yet. The same call is
  // refused below once receipts exist.
  EXPECT_TRUE(split(Json::array(), Json::array()));  // nothing to share
  receipt("R100", 100, kCash, kT);
  receipt("R50", 50, kBank, t2);
  // A receipt of zero needs no payment to match it and stays with PRE after the split.
  receipt("ZERO", 0, kCash, kT);
  // The payments must account for the receipts by source, time and amount. The cases give 60 of
  // the 100 in cash, then 110 of 100, then the right 100 at the wrong time, then nothing at all.
  // The successful split afterwards uses the same receipts, so a refusal must leave them as they
  // were.
  for (const auto& [one, two] : std::vector<std::pair<Json, Json>>{
           {Json::array({pay(60, kCash, kT)}), Json::array({pay(50, kBank, t2)})},
           {Json::array({pay(100, kCash, kT), pay(10, kCash, kT)}), Json::array({pay(50, kBank, t2)})},
           {Json::array({pay(100, kCash, t2)}), Json::array({pay(50, kBank, t2)})},
           {Json::array(), Json::array()},
       }) {
    auto refused = split(one, two);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "Khoản thanh toán và phiếu thu của đơn không khớp. Vui lòng kiểm tra trước khi tách đơn.");
  }
  // Two payments may share one receipt: 40 + 60 make up R100, the second giving the same instant
  // in local form. Both belong to the first order, so the receipt keeps its 100 and just changes
  // its order.
  ASSERT_TRUE(split(Json::array({pay(40, kCash, kT), pay(60, kCash, "2024-04-10 07:00:00")}),
                    Json::array({pay(50, kBank, t2)})));
  EXPECT_EQ(rows("CashBooks").size(), 3u);  // both receipts re-pointed in place
  EXPECT_EQ(row("CashBooks", "R100")["referFromId"], "N1");
  EXPECT_EQ(row("CashBooks", "R100")["amount"], 100);
  EXPECT_EQ(row("CashBooks", "R50")["referFromId"], "N2");
  EXPECT_EQ(row("CashBooks", "ZERO")["referFromId"], "PRE");
  // Re-pointing receipts changes who they belong to, not how much money there is, so the balance
  // must not move.
  EXPECT_EQ(balances()[kCash], 0);
}

}  // namespace

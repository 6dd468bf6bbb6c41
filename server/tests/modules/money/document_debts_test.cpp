// Debt entries of documents (write, close, delete, newest entry only) and
// the payments that orders make on them.
#include <gtest/gtest.h>

#include "modules/money/document_debts.hpp"
#include "modules/money/order_debt_payment.hpp"
#include "money_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Fixture for debts and the payments that refer to them. A type 22 row points at its debts through
// payForIds and mapAmount, so a test stores the debt first and then the payments that name it.
class DocumentDebts : public MoneyBooks {
 protected:
  // A debt of order O1 with nothing paid yet. Keys in extra replace the defaults one by one or add
  // new ones such as "paid". aliveStatus isn't set here, though an untouched entry reads back as
  // 1.
  Json debt(const char* id, Json extra = Json::object()) {
    Json r = {{"payBookId", id},
              {"shopId", "S"},
              {"contactId", "C1"},
              {"type", 2},
              {"amount", 100000},
              {"remain", 100000},
              {"time", kT1},
              {"referFromId", "O1"},
              {"referFromName", "Sell_Order"},
              {"note", "Ghi nợ cho đơn HD1"}};
    for (const auto& [k, v] : extra.items()) r[k] = v;
    tick();
    return insert("PayBooks", r);
  }
  // payForIds lists the debts and mapAmount holds the share per debt id. The helper doesn't
  // compare them or sum the shares against amount, so a caller can store a payment that names a
  // debt without a share.
  Json payment(const char* id, Json amount, Json ids, Json shares) {
    tick();
    return insert("PayBooks", Json{{"payBookId", id},
                                   {"shopId", "S"},
                                   {"contactId", "C1"},
                                   {"type", 22},
                                   {"amount", amount},
                                   {"time", kT1},
                                   {"payForIds", ids},
                                   {"mapAmount", shares},
                                   {"note", "Trả"}});
  }
};

TEST_F(DocumentDebts, WritersPickTypeNoteAndAmount) {
  const Json c1 = contact();
  // The paid amount comes before the amount due. 120000 against 100000 is overpaid and gives a
  // type 1 entry of 20000; 70000 against 100000 gives a type 2 entry of 30000.
  auto over = write_sell_order_pay_book(conn, "E1", "S", kT1, "O1", 120000, 100000, "HD1", c1);
  auto under = write_sell_order_pay_book(conn, "E1", "S", kT1, "O2", 70000, 100000, "HD2", c1);
  ASSERT_TRUE(over && under);
  EXPECT_EQ((*over)["type"], 1);
  EXPECT_EQ((*over)["amount"], 20000);
  EXPECT_EQ((*over)["note"], "Bạn chưa trả lại tiền thừa cho đơn HD1");
  EXPECT_EQ((*under)["type"], 2);
  EXPECT_EQ((*under)["remain"], 30000);
  EXPECT_EQ((*under)["note"], "Ghi nợ cho đơn HD2");
  EXPECT_EQ((*under)["referFromName"], "Sell_Order");
  // The two entries belong to one contact, yet this balance is 30000: the 20000 of the type 1
  // entry isn't netted against the type 2 side.
  EXPECT_EQ(row("PayBooks", (*under)["payBookId"].get<std::string>())["debtAmount"], 30000);
  EXPECT_EQ(contact()["debtFromBuyer"], 30000);

  // In doubles 0.1 + 0.2 is slightly more than 0.3, so the inputs differ by about 5.6e-17. The
  // check covers the kind of number stored, not its value.
  auto fraction = write_sell_order_pay_book(conn, "E1", "S", kT1, "O3", 0.1 + 0.2, 0.3, "HD3", c1);
  ASSERT_TRUE(fraction);
  EXPECT_TRUE((*fraction)["amount"].is_number_float());

  // With a null contact the entry is still written, for 1000 - 600 = 400, and its note carries the
  // text "undefined" where the name would be.
  auto import = write_import_order_pay_book(conn, "E1", "S", kT1, "I1", 600, 1000, "NH1", Json());
  ASSERT_TRUE(import);
  EXPECT_EQ((*import)["note"], "Ghi nợ cho đơn nhập hàng NH1 từ undefined");
  EXPECT_EQ((*import)["amount"], 400);

  struct Refund {
    bool cancel;
    double owed, refunded;
    Json amount;  // null: nothing written
  };
  // On cancelling, the entry is owed minus refunded and is left out when that isn't positive:
  // 50000 - 20000 gives 30000, while 50000 and 60000 refunded give none. On updating, the distance
  // counts in either direction, so 60000 against 50000 and 50000 against 60000 both give 10000.
  for (const Refund& r : std::vector<Refund>{{true, 50000, 50000, nullptr},
                                             {true, 50000, 60000, nullptr},
                                             {true, 50000, 20000, 30000},
                                             {false, 50000, 60000, 10000},
                                             {false, 60000, 50000, 10000}}) {
    auto written =
        r.cancel
            ? write_order_cancel_refund_pay_book(conn, "E1", "S", kT1, r.owed, r.refunded, "Sell_Order", "HD1", c1)
            : write_order_update_refund_pay_book(conn, "E1", "S", kT1, r.owed, r.refunded, "Sell_Order", "HD1", c1);
    // Two levels: the outer result says the call succeeded, the inner one whether an entry was
    // written. Nothing to write is a success with an empty inner value.
    ASSERT_TRUE(written);
    EXPECT_EQ(*written ? (**written)["amount"] : Json(), r.amount);
    if (*written) {
      EXPECT_EQ((**written)["type"], 1);
      EXPECT_TRUE((**written)["referFromId"].is_null());
    }
  }
}

TEST_F(DocumentDebts, ClosingKeepsTheEntryAndClosesItsPayments) {
  debt("D", {{"paid", 60000}, {"remain", 40000}});
  payment("P1", 30000, {"D"}, {{"D", 30000}});
  // P2 also names X but has no share for it. It is closed together with D all the same, and its
  // amount stays 30000.
  payment("P2", 30000, {"D", "X"}, {{"D", 30000}});
  PayBookChanges changes;
  ASSERT_TRUE(
      close_document_pay_book_if_alive(conn, "O1", "Sell_Order", "C1", "S", "(Hết nợ do đã hủy đơn hàng)", changes));
  const Json d = row("PayBooks", "D");
  EXPECT_EQ(d["aliveStatus"], 0);
  EXPECT_EQ(d["remain"], 0);
  EXPECT_EQ(d["note"], "Ghi nợ cho đơn HD1(Hết nợ do đã hủy đơn hàng)");
  EXPECT_EQ(d["paid"], 60000);
  for (const char* id : {"P1", "P2"}) {
    const Json p = row("PayBooks", id);
    EXPECT_EQ(p["aliveStatus"], 0);
    EXPECT_EQ(p["note"], "Trả(Hết nợ do đã hủy đơn hàng)");
    EXPECT_EQ(p["amount"], 30000);
  }
  // The change record holds the remain from before closing, 40000, although the stored row now
  // reads 0. The two closed payments add no records of their own.
  const std::vector<Json> closed = {Json{{"type", 2}, {"remain", 40000}, {"contactId", "C1"}, {"shopId", "S"}}};
  EXPECT_EQ(changes.closed, closed);

  // The newest entry is closed now: nothing more happens, also to an older
  // live entry of the same document.
  ASSERT_TRUE(update_rows(conn, "PayBooks", Json{{"createdAt", "2000-01-01T00:00:00.000Z"}},
                          {StoreFilter::Eq("payBookId", "D")}));
  // OLD is alive but created before D, which is closed. Only the newest entry of the document
  // decides, so neither closing nor deleting may fall through to OLD.
  debt("OLD", {{"createdAt", "1999-01-01T00:00:00.000Z"}});
  PayBookChanges again;
  ASSERT_TRUE(close_document_pay_book_if_alive(conn, "O1", "Sell_Order", "C1", "S", "(x)", again));
  auto removal = delete_document_pay_book(conn, Json(), "O1", "Sell_Order", "C1", "S");
  ASSERT_TRUE(removal);
  EXPECT_FALSE(*removal);
  EXPECT_TRUE(again.closed.empty());
  EXPECT_EQ(row("PayBooks", "OLD")["aliveStatus"], 1);

  // With an empty note the suffix becomes the whole note. This call reuses the change record, so
  // it has to come after the check that the record is still empty.
  debt("EMPTY", {{"referFromId", "O5"}, {"note", ""}});
  ASSERT_TRUE(close_document_pay_book_if_alive(conn, "O5", "Sell_Order", "C1", "S", "(y)", again));
  EXPECT_EQ(row("PayBooks", "EMPTY")["note"], "(y)");
}

TEST_F(DocumentDebts, DeletingCutsOrDeletesThePayments) {
  debt("D", {{"paid", 80000}, {"remain", 20000}});
  // Deleting D takes its share of 50000 out of this payment, leaving 80000 - 50000 = 30000 for
  // OTHER; D must vanish from mapAmount and payForIds alike.
  payment("SHARED", 80000, {"D", "OTHER"}, {{"D", 50000}, {"OTHER", 30000}});
  // The share is stored as text. The payment covers D alone, so it is deleted as a whole, and
  // listPayInfo reports the share still as text.
  payment("WHOLE", 50000, {"D"}, {{"D", "50000"}});
  auto removal = delete_document_pay_book(conn, Json{{"employeeId", "E1"}}, "O1", "Sell_Order", "C1", "S");
  ASSERT_TRUE(removal && *removal);
  EXPECT_EQ((**removal)["listPayInfo"], Json::parse(R"([{"payId": "SHARED", "type": 22, "amount": 50000},
                                                        {"payId": "WHOLE", "type": 22, "amount": "50000"}])"));
  EXPECT_EQ((**removal)["contextData"], (Json{{"employeeId", "E1"}}));
  EXPECT_EQ((**removal)["payBook"]["payBookId"], "D");
  EXPECT_TRUE(rows("PayBooks", {StoreFilter::In("payBookId", {"D", "WHOLE"})}).empty());
  const Json shared = row("PayBooks", "SHARED");
  EXPECT_EQ(shared["amount"], 30000);
  EXPECT_EQ(shared["mapAmount"], (Json{{"OTHER", 30000}}));
  EXPECT_EQ(shared["payForIds"], Json::array({"OTHER"}));
}

TEST_F(DocumentDebts, OrderPaymentsPayTheDebt) {
  struct Case {
    const char* kind;
    double amount, needed;
    Json remain;  // the debt's remain after; null: refused
    const char* note;
    int type;
  };
  // The fixture's debt has type 2 in these cases, so the payment type follows the order kind: 22
  // for a sale, 11 for the others. An excess of 0.0000004 still counts as paid in full, while
  // 300001 against 300000 or a negative amount is refused.
  const std::vector<Case> cases = {
      {"Sell_Order", 100000, 300000, 200000, "Trả nợ 1 phần cho đơn HD1", 22},
      {"Sell_Order", 300000.0000004, 300000, 0, "Trả hết nợ cho đơn HD1", 22},
      {"Import_Order", 300000, 300000, 0, "Trả hết nợ cho đơn nhập hàng HD1", 11},
      {"Return_Order", 1, 300000, 299999, "Trả nợ 1 phần cho đơn trả hàng HD1", 11},
      {"Rent_Order", 200000, 500000, 100000, "Hoàn tiền cọc 1 phần cho đơn HD1", 11},
      {"Sell_Order", 300001, 300000, nullptr, "", 0},
      {"Sell_Order", -1, 300000, nullptr, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.amount));
    // An emptied table lets the debt id be used again and makes the count of payments below exact.
    ASSERT_TRUE(delete_rows(conn, "PayBooks", {}));
    const Json d = debt("D", {{"remain", 300000}});
    std::string log;
    Status paid;
    log = stderr_of([&] {
      paid = write_order_debt_payment(conn, c.kind, contact(), "E1", "S", "2024-05-01 10:00:00", "O1", kCash, c.amount,
                                      c.needed, "HD1", d);
    });
    const auto payments = rows("PayBooks", {StoreFilter::Ne("payBookId", "D")});
    if (c.remain.is_null()) {
      ASSERT_FALSE(paid);
      EXPECT_EQ(paid.error().text(), "AMOUNT_INVALID");
      EXPECT_EQ(log.rfind("assertPaymentAmount AMOUNT_INVALID S C1 amount ", 0), 0u) << log;
      EXPECT_TRUE(payments.empty());
      EXPECT_EQ(row("PayBooks", "D")["remain"], 300000);
      continue;
    }
    ASSERT_TRUE(paid) << paid.error().text();
    EXPECT_EQ(row("PayBooks", "D")["remain"], c.remain);
    // A debt paid down to 0 stays alive, unlike a closed one, whose aliveStatus becomes 0.
    EXPECT_EQ(row("PayBooks", "D")["aliveStatus"], 1);
    ASSERT_EQ(payments.size(), 1u);
    const Json& p = payments[0];
    EXPECT_EQ(p["note"], c.note);
    EXPECT_EQ(p["type"], c.type);
    EXPECT_EQ(p["payForIds"], Json::array({"D"}));
    EXPECT_EQ(p["mapAmount"]["D"], p["amount"]);
    EXPECT_EQ(p["time"], "2024-05-01T03:00:00.000Z");
    EXPECT_EQ(p["referFromName"], c.kind);
  }
}

TEST_F(DocumentDebts, PayOrderStepWritesOnlyForDebtsOfItsDocuments) {
  const Json d = debt("D", {{"remain", 300000}});
  auto pay = [&](const char* name, Json order, Json context = Json::object()) {
    Json payload = {{"orderName", name},      {"order", order}, {"payBook", d},           {"moneyPay", 1000},
                    {"moneyNeedPay", 300000}, {"time", kT1},    {"typeOfMoneyId", kCash}, {"contextData", context}};
    return on_pay_order_pay_book(conn, session, payload);
  };
  // These three calls succeed without writing: a sale in status 4, an import in status 2, and a
  // sale in status 5 whose context says the change was handled. The sale is read by statusOfOrder,
  // the import by status.
  ASSERT_TRUE(pay("Sell_Order", {{"orderId", "O1"}, {"statusOfOrder", 4}, {"contactId", "C1"}}));
  ASSERT_TRUE(pay("Import_Order", {{"orderId", "O1"}, {"status", 2}, {"contactId", "C1"}}));
  ASSERT_TRUE(pay("Sell_Order", {{"orderId", "O1"}, {"statusOfOrder", 5}, {"contactId", "C1"}},
                  {{"retainedChangeHandled", true}}));
  EXPECT_EQ(rows("PayBooks").size(), 1u);
  ASSERT_TRUE(pay("Sell_Order", {{"orderId", "O1"}, {"statusOfOrder", 5}, {"contactId", "C1"}, {"orderCode", "HD7"}}));
  const auto written = rows("PayBooks", {StoreFilter::Eq("type", 22)});
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["note"], "Trả nợ 1 phần cho đơn HD7");
  // The payload names no employee, yet the payment is stored with "owner".
  EXPECT_EQ(written[0]["employeeId"], "owner");
}

}  // namespace

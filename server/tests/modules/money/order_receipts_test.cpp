// The counter receipt of a sale (its note, search text and id) and a
// contact's debt totals rebuilt from the pay book.
#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "modules/money/order_books.hpp"
#include "store/records.hpp"

namespace mirel::test {
namespace {

// Checks the cash-book receipt written for a sale's payment and the debt totals computed from a
// contact's pay-book entries. The receipt tests build an order with sale(), insert its receipt
// through receipt() and inspect the stored row; the totals test writes its own contact and
// entries. In this shop row the sales classify stands second, so taking the first entry would give
// the wrong label.
const Json kShopRow = {
    {"shopId", "S"},
    {"incomeClassifies", Json::array({{{"id", "other"}, {"label", "Khác"}},
                                      {{"id", std::string(kSalesIncomeClassifyId)}, {"label", "Bán hàng"}}})}};

// Builds an order of 80000 net for the contact "An"; extraInfo is added only when retained-change
// data is given, so plain orders lack the key altogether.
Json sale(int status, const Json& kept = nullptr) {
  Json order = {{"orderId", "O1"},         {"orderCode", "HD12"}, {"optionOrderCode", ""},          {"contactId", "C"},
                {"statusOfOrder", status}, {"netAmount", 80000},  {"Contact", {{"fullName", "An"}}}};
  if (!kept.is_null()) order["extraInfo"] = {{"retainedChange", kept}};
  return order;
}

struct OrderReceipts : ::testing::Test {
  SyncedDb db{kShopRow};

  // Inserts one receipt and returns the last row read back, because receipts from earlier calls in
  // the same test stay in the table. When nothing can be read it returns an empty object, so the
  // caller's comparison fails instead of the access crashing.
  Json receipt(const Json& shop, const Json& order, double amount, double paid, const Json& id = nullptr) {
    auto done =
        insert_order_payment_cash_book(db.conn, shop, order, amount, paid, "cash", "2025-01-01T00:00:00.000Z", "E", id);
    EXPECT_TRUE(done) << done.error().text();
    auto rows = select_rows(db.conn, "CashBooks", StoreQuery{});
    EXPECT_TRUE(rows && !rows->empty());
    return rows && !rows->empty() ? rows->back() : Json::object();
  }
};

TEST_F(OrderReceipts, NotesByStatusPaymentAndKeptExcess) {
  // The parts of the excess add up to the amount paid: 80000 + 20000 = 100000 here, and 80000 +
  // 15000.5 = 95000.5 in the next one. There the zero credit is left out of the note, while the
  // zero change is still printed.
  const Json v3_credit = {{"version", 3}, {"appliedAmount", 80000}, {"creditAmount", 20000}};
  const Json v3_debts = {{"version", 3},
                         {"appliedAmount", 80000},
                         {"creditAmount", 0},
                         {"debtPaymentAmount", 15000.5},
                         {"changeAmount", 0}};
  // Version 1 names the kept excess retainedAmount, yet the note must read the same as for a
  // version 3 credit.
  const Json v1 = {{"version", 1}, {"appliedAmount", 80000}, {"retainedAmount", 20000}};
  // Status 4 gives the prepayment wording and 5 the ordinary one. Whether a payment is partial
  // depends on amount plus paid against the net 80000: 40000 + 30000 falls short, 50000 + 30000
  // settles it.
  const struct {
    Json order;
    double amount, paid;
    const char* note;
  } cases[] = {
      {sale(4, v3_credit), 100000, 0,
       "Thanh toán trước cho đơn hàng HD12 của An; Thanh toán hàng: 80000; Tiền thừa giữ vào công nợ: 20000"},
      {sale(5), 40000, 30000, "Thanh toán một phần đơn hàng HD12 của An"},
      {sale(5), 50000, 30000, "Thanh toán đơn hàng HD12 của An"},
      {sale(4), 10, 0, "Thanh toán trước một phần cho đơn hàng HD12 của An"},
      {sale(5, v3_debts), 95000.5, 0,
       "Thanh toán đơn hàng HD12 của An; Thanh toán hàng: 80000; Trừ tiền thừa vào nợ cũ: 15000.5; Tiền trả lại: 0"},
      {sale(5, v1), 100000, 0,
       "Thanh toán đơn hàng HD12 của An; Thanh toán hàng: 80000; Tiền thừa giữ vào công nợ: 20000"},
  };
  for (const auto& c : cases) EXPECT_EQ(receipt(kShopRow, c.order, c.amount, c.paid)["note"], c.note);

  // Without the joined contact the note still gets written, with "undefined" in place of the name.
  Json nameless = sale(5);
  nameless.erase("Contact");
  EXPECT_EQ(receipt(kShopRow, nameless, 80000, 0)["note"], "Thanh toán đơn hàng HD12 của undefined");
}

TEST_F(OrderReceipts, RowCarriesTheSalesClassifyItsLabelAndTheGivenId) {
  const Json row = receipt(kShopRow, sale(5), 80000, 0, "given-id");
  EXPECT_EQ(row["cashBookId"], "given-id");
  EXPECT_EQ(row["classifyId"], kSalesIncomeClassifyId);
  EXPECT_EQ(row["type"], 1);
  EXPECT_EQ(row["referFromName"], "Sell_Order");
  // The search text is the classify label, the amount and the note, in lower case and without
  // Vietnamese diacritics.
  EXPECT_EQ(row["textSearch"], "ban hang 80000 thanh toan don hang hd12 cua an");

  // A shop without classifies drops the label from the search text but keeps the classify id; an
  // id of 0 is not taken over as the row's key.
  const Json plain = receipt(Json{{"shopId", "S"}}, sale(5), 80000, 0, 0);
  EXPECT_NE(plain["cashBookId"], 0);
  EXPECT_EQ(plain["textSearch"], "80000 thanh toan don hang hd12 cua an");
  EXPECT_EQ(plain["classifyId"], kSalesIncomeClassifyId);
}

TEST_F(OrderReceipts, NothingForAnAmountOfZero) {
  // An amount of 0 is a success that writes no row, not an error.
  ASSERT_TRUE(insert_order_payment_cash_book(db.conn, kShopRow, sale(5), 0, 0, "cash", nullptr, "E", nullptr));
  auto count = count_rows_where(db.conn, "CashBooks", {});
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 0);
}

TEST_F(OrderReceipts, ContactTotalsFromThePayBook) {
  // The stored 999 matches no entry and must not flow into the result, which comes from the pay
  // book alone.
  ASSERT_TRUE(insert_row(db.conn, "Contacts", {{"contactId", "C"}, {"shopId", "S"}, {"debtFromBuyer", 999}}));
  // Type 2 raises what the buyer owes and 22 lowers it, 300 - 100 = 200; type 1 counts on the
  // seller's side, 50.
  for (const Json& entry : {Json{{"type", 2}, {"amount", 300}, {"time", "2025-01-01T00:00:00.000Z"}},
                            Json{{"type", 22}, {"amount", 100}, {"time", "2025-01-02T00:00:00.000Z"}},
                            Json{{"type", 1}, {"amount", 50}, {"time", "2025-01-03T00:00:00.000Z"}}}) {
    Json row = entry;
    row["shopId"] = "S";
    row["contactId"] = "C";
    row["aliveStatus"] = 1;
    ASSERT_TRUE(insert_row(db.conn, "PayBooks", row));
  }
  auto totals = write_contact_debt_totals(db.conn, "S", "C");
  ASSERT_TRUE(totals) << totals.error().text();
  EXPECT_EQ(totals->debtFromBuyer, 200);
  EXPECT_EQ(totals->debtFromSeller, 50);
  // An unknown contact is no error and yields zero totals.
  auto nobody = write_contact_debt_totals(db.conn, "S", "missing");
  ASSERT_TRUE(nobody);
  EXPECT_EQ(nobody->debtFromBuyer, 0);
  EXPECT_EQ(nobody->debtFromSeller, 0);
}

}  // namespace
}  // namespace mirel::test

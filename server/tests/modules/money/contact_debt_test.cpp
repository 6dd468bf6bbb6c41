// The running money debt of contacts: the chain of debtAmount in (time,
// createdAt, payBookId) order, the side totals, the debt start and the
// reminder, the full rebuild, and the edit guard of the pay book.
#include <gtest/gtest.h>

#include <map>

#include "modules/money/order_books.hpp"
#include "modules/money/paybook.hpp"
#include "money_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The creation time is the same by default, so entries that share a time fall back to the id
// unless a case sets its own. Setting alive to 0 makes an entry that is closed from the start.
struct Entry {
  const char* id;
  int type;
  Json amount;
  const char* time;
  const char* created = kCreated;
  int alive = 1;
};

class ContactDebt : public MoneyBooks {
 protected:
  // Writes the entry as a pay-book writer would and recomputes its side.
  Json book(const Entry& e) {
    Json stored = insert("PayBooks", Json{{"payBookId", e.id},
                                          {"shopId", "S"},
                                          {"contactId", "C1"},
                                          {"type", e.type},
                                          {"amount", e.amount},
                                          {"time", e.time},
                                          {"createdAt", e.created},
                                          {"aliveStatus", e.alive}});
    // The recomputation does not return its failures, it writes them to stderr. Empty output is
    // therefore the sign that it worked.
    EXPECT_EQ(stderr_of([&] { process_debt_amount(conn, stored); }), "");
    return stored;
  }

  // Keyed by id, so a comparison does not depend on row order. An entry the walk has not reached
  // shows as null, not 0.
  std::map<std::string, Json> chain() {
    std::map<std::string, Json> out;
    for (const Json& r : rows("PayBooks")) out[r["payBookId"]] = r["debtAmount"];
    return out;
  }
};

TEST_F(ContactDebt, ChainFollowsTimeThenCreationThenId) {
  struct Scenario {
    const char* what;
    std::vector<Entry> entries;
    std::map<std::string, Json> debts;
    Json buyer, seller;
  };
  // Types 1 and 2 raise the seller and buyer debt; 33 lowers the seller side, 22 and 44 the buyer
  // side. With the payment dated first, the chain runs 0 - 200000 = -200000, then + 500000 =
  // 300000. In the tie on time and creation, a, b, c give 50, 150, 120. Adding 0.1 and 0.2 in
  // floating point overshoots 0.3 slightly, which the rounding removes.
  const std::vector<Scenario> scenarios = {
      {"first debt", {{"d", 2, 500000, kT2}}, {{"d", 500000}}, 500000, 0},
      {"payment dated before the debt",
       {{"d", 2, 500000, kT2}, {"p", 22, 200000, kT1}},
       {{"d", 300000}, {"p", -200000}},
       300000,
       0},
      {"same time and creation: the id decides",
       {{"b", 2, 100, kT2}, {"a", 2, 50, kT2}, {"c", 22, 30, kT2}},
       {{"a", 50}, {"b", 150}, {"c", 120}},
       120,
       0},
      {"same time, earlier creation first",
       {{"x", 2, 100, kT2, "2024-04-06T00:00:00.000Z"}, {"y", 2, 1, kT2, "2024-04-05T00:00:00.000Z"}},
       {{"x", 101}, {"y", 1}},
       101,
       0},
      {"fractions rounded to six decimals",
       {{"f1", 1, 0.1, kT1}, {"f2", 1, 0.2, kT2}},
       {{"f1", 0.1}, {"f2", 0.3}},
       0,
       0.3},
      {"offsets lower their own side",
       {{"s", 1, 100000, kT1}, {"o", 33, 70000, kT2}, {"b", 2, 9, kT1}, {"q", 44, 4, kT3}},
       {{"s", 100000}, {"o", 30000}, {"b", 9}, {"q", 5}},
       5,
       30000},
      {"a type outside the book is not walked",
       {{"s", 1, 10, kT1}, {"t", 7, 99, kT2}},
       {{"s", 10}, {"t", nullptr}},
       0,
       10},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(delete_rows(conn, "PayBooks", {}));
    // The totals live on the contact row, so deleting the entries alone would carry them over: the
    // offsets case leaves 5 on the buyer side, and the next expects 0.
    ASSERT_TRUE(update_rows(conn, "Contacts", Json{{"debtFromBuyer", 0}, {"debtFromSeller", 0}},
                            {StoreFilter::Eq("contactId", "C1")}));
    // Entries are booked in the order listed, not by date, with a recomputation after each. A
    // back-dated one thus has to correct later rows that already hold a value, such as the 500000
    // that becomes 300000.
    for (const Entry& e : s.entries) book(e);
    EXPECT_EQ(chain(), s.debts);
    EXPECT_EQ(contact()["debtFromBuyer"], s.buyer);
    EXPECT_EQ(contact()["debtFromSeller"], s.seller);
  }
}

TEST_F(ContactDebt, ClosedAndDeletedEntriesLeaveTheChain) {
  const Json first = book({"e1", 1, 100000, kT1});
  book({"e2", 1, 50000, kT2});
  ASSERT_TRUE(update_pay_book_by_id(conn, "e1", Json{{"aliveStatus", 0}}));
  // The copy passed in was taken before the entry was closed. The result still leaves it out, so
  // the walk has to go by the stored rows: e1 becomes 0 and e2 drops from 150000 to 50000.
  process_debt_amount(conn, first);
  EXPECT_EQ(chain(), (std::map<std::string, Json>{{"e1", 0}, {"e2", 50000}}));
  EXPECT_EQ(contact()["debtFromSeller"], 50000);

  // Deleted: the walk starts before it and no longer sees it.
  const Json second = row("PayBooks", "e2");
  // The row is read before it is deleted, because the recomputation needs an entry to tell it
  // which contact and side to walk.
  ASSERT_TRUE(delete_rows(conn, "PayBooks", {StoreFilter::Eq("payBookId", "e2")}));
  process_debt_amount(conn, second);
  EXPECT_EQ(contact()["debtFromSeller"], 0);
}

TEST_F(ContactDebt, DebtStartFollowsThePaymentsAndDebts) {
  book({"d1", 2, 300000, kT1});
  EXPECT_EQ(contact()["lastTimePayBook"], kT1);
  book({"p1", 22, 300000, kT2});  // paid off; the newest entry
  EXPECT_EQ(contact()["lastTimePayBook"], kT2);
  // This debt is on the seller side while the earlier entries are on the buyer side; both sides
  // share one lastTimePayBook on the contact.
  book({"d2", 1, 5000, kT3});  // a new debt after the payment starts the debt again
  EXPECT_EQ(contact()["lastTimePayBook"], kT3);

  // Overpaid with no later debt: no start, the stamps stay.
  ASSERT_TRUE(delete_rows(conn, "PayBooks", {}));
  // The stamp is set by hand so that the check after the overpayment can tell "left alone" from
  // "moved to the payment's time".
  ASSERT_TRUE(update_rows(conn, "Contacts", Json{{"lastTimePayBook", kT1}}, {StoreFilter::Eq("contactId", "C1")}));
  book({"d3", 2, 100000, kT1});
  book({"p3", 22, 120000, kT2});
  // 100000 - 120000: an overpaid side goes below zero and is not cut off there.
  EXPECT_EQ(row("PayBooks", "p3")["debtAmount"], -20000);
  EXPECT_EQ(contact()["lastTimePayBook"], kT1);
  // Finding no start is a success with an empty value, so the result and its content are checked
  // separately.
  auto none = find_debt_start_time(conn, "C1", "S", std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST_F(ContactDebt, ReminderFollowsTheContactOrTheShop) {
  insert("SettingShops", Json{{"shopId", "S"}, {"configRemindDebt", {{"enabled", true}, {"afterDays", 7}}}});
  const char* start = "2024-05-01T03:00:00.000Z";
  struct Case {
    const char* what;
    Json days, reminder, config;
    bool skip_expiry;
    Json want_days, want_reminder;
  };
  const Json enabled = {{"enabled", true}, {"afterDays", 7}};
  // The due time is the debt start plus the number of days: 3 days from May 1 03:00 is May 4
  // 03:00, and 1.5 days is May 2 15:00. A contact's own 0 holds until its reminder has passed or
  // is missing; then the days become null and the shop's 7 apply, giving May 8. Skipping expiry
  // keeps the passed reminder. The shop's setting has to be a real true; a 1 counts as off.
  const std::vector<Case> cases = {
      {"own 0, reminder tomorrow stays", 0, "2024-05-02T00:00:00.000Z", enabled, false, 0, "2024-05-02T00:00:00.000Z"},
      {"own 0, reminder passed: the shop's 7 days", 0, "2024-04-29T00:00:00.000Z", enabled, false, nullptr,
       "2024-05-08T03:00:00.000Z"},
      {"own 0, passed, kept when expiry is skipped", 0, "2024-04-29T00:00:00.000Z", enabled, true, 0,
       "2024-04-29T00:00:00.000Z"},
      {"own 0, none: the shop's 7 days", 0, nullptr, enabled, false, nullptr, "2024-05-08T03:00:00.000Z"},
      {"enabled given as 1 is off",
       0,
       "2024-04-29T00:00:00.000Z",
       {{"enabled", 1}, {"afterDays", 7}},
       false,
       0,
       "2024-04-29T00:00:00.000Z"},
      {"own 3 days", 3, nullptr, enabled, false, 3, "2024-05-04T03:00:00.000Z"},
      {"the shop's 1.5 days are 36 hours",
       nullptr,
       nullptr,
       {{"enabled", true}, {"afterDays", 1.5}},
       false,
       nullptr,
       "2024-05-02T15:00:00.000Z"},
      {"null follows the shop", nullptr, nullptr, enabled, false, nullptr, "2024-05-08T03:00:00.000Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(
        update_rows(conn, "SettingShops", Json{{"configRemindDebt", c.config}}, {StoreFilter::Eq("shopId", "S")}));
    // Both fields are rewritten for every case, because the call under test changes them.
    ASSERT_TRUE(update_rows(conn, "Contacts", Json{{"remindDebtAfterDays", c.days}, {"remindTimeDebt", c.reminder}},
                            {StoreFilter::Eq("contactId", "C1")}));
    ASSERT_TRUE(update_debt_remind_time(conn, start, "C1", c.skip_expiry));
    const Json after = contact();
    // The debt start is stamped in every case, including those where the reminder stays as it was.
    EXPECT_EQ(after["lastTimePayBook"], start);
    EXPECT_EQ(after["remindDebtAfterDays"], c.want_days);
    EXPECT_EQ(after["remindTimeDebt"], c.want_reminder);
  }
  // An unknown contact is not an error, so a caller cannot learn from the result that nothing was
  // updated.
  EXPECT_TRUE(update_debt_remind_time(conn, start, "no-such-contact", false));
}

TEST_F(ContactDebt, RebuildWritesOnlyRowsThatMoved) {
  // The stored debt is 0.0000004 off the computed 100000, which is below the tolerance. The old
  // updatedAt serves as the marker that would change if the row were written.
  insert("PayBooks", Json{{"payBookId", "r1"},
                          {"shopId", "S"},
                          {"contactId", "C1"},
                          {"type", 2},
                          {"amount", 100000},
                          {"time", kT1},
                          {"debtAmount", 100000.0000004},
                          {"updatedAt", kT1}});
  insert("PayBooks", Json{{"payBookId", "r2"},
                          {"shopId", "S"},
                          {"contactId", "C1"},
                          {"type", 22},
                          {"amount", 40000},
                          {"time", kT2},
                          {"updatedAt", kT1}});
  // The last argument is an entry type that picks the side, here the buyer's. The returned total
  // is the end of the chain: 100000 - 40000.
  auto total = rebuild_contact_debt_side(conn, "S", "C1", 2);
  ASSERT_TRUE(total);
  EXPECT_EQ(*total, 60000);
  EXPECT_EQ(row("PayBooks", "r1")["updatedAt"], kT1);  // within 0.000001: not written
  EXPECT_EQ(row("PayBooks", "r2")["debtAmount"], 60000);
}

TEST_F(ContactDebt, FailedRecomputationIsOnlyLogged) {
  const Json entry =
      insert("PayBooks",
             Json{{"payBookId", "x"}, {"shopId", "S"}, {"contactId", "C1"}, {"type", 2}, {"amount", 1}, {"time", kT1}});
  // Dropping the table makes the step that writes the contact's totals fail, after the walk over
  // the entries has already stored its results.
  ASSERT_TRUE(conn.exec("DROP TABLE Contacts"));
  const std::string log = stderr_of([&] { process_debt_amount(conn, entry); });
  // A position of 0 from rfind means the log starts with this prefix. The rest is the database's
  // own message and is left open.
  EXPECT_EQ(log.rfind("processDebtAmount S C1: ", 0), 0u) << log;
  EXPECT_EQ(row("PayBooks", "x")["debtAmount"], 1);  // written before the failure
}

TEST_F(ContactDebt, EditGuardKeepsRetainedChangeAndOffsetEntriesWhole) {
  // A live payment that lists "debt" among the entries it pays for. This link is what makes the
  // first case below refuse.
  insert("PayBooks", Json{{"payBookId", "pay"},
                          {"shopId", "S"},
                          {"contactId", "C1"},
                          {"type", 22},
                          {"aliveStatus", 1},
                          {"orderId", "O9"},
                          {"payForIds", {"debt"}}});
  insert("SellOrders", Json{{"orderId", "O1"},
                            {"shopId", "S"},
                            {"orderCode", "HD1"},
                            {"extraInfo", {{"retainedChange", {{"payBookId", "kept"}}}}}});
  // This order has no code, so the refusal names it by its id O2. O3 below has an optionOrderCode,
  // and its message shows QX.
  insert(
      "SellOrders",
      Json{{"orderId", "O2"}, {"shopId", "S"}, {"orderType", 1}, {"extraInfo", {{"posDebtOffset", {{"version", 2}}}}}});
  insert("SellOrders", Json{{"orderId", "O3"},
                            {"shopId", "S"},
                            {"optionOrderCode", "QX"},
                            {"extraInfo", {{"posDebtOffset", {{"direction", "return"}}}}}});
  struct Case {
    Json entry;
    std::string refusal;  // empty: editable
  };
  // A paid amount that is not a number counts as nothing paid, so the same debt becomes editable.
  // The retained-change rule depends on the entry's type as well as its id: "kept" is locked as
  // type 2 but free as type 11. The offset wording follows the order, a counter sale for O2 and a
  // return for O3. An entry whose order does not exist is editable.
  const std::vector<Case> cases = {
      {{{"payBookId", "debt"}, {"type", 2}, {"paid", 50000}},
       "INVALID_DATA: Khoản nợ đã được thanh toán bằng tiền thừa của đơn hàng. Vui lòng hủy đơn thanh toán trước khi "
       "sửa hoặc xóa khoản nợ."},
      {{{"payBookId", "debt"}, {"type", 2}, {"paid", "abc"}}, ""},
      {{{"payBookId", "kept"}, {"type", 2}, {"orderId", "O1"}},
       "INVALID_DATA: Đơn có tiền thừa giữ vào công nợ không được sửa hoặc xóa giao dịch riêng. Vui lòng hủy đơn để xử "
       "lý toàn bộ khoản thu."},
      {{{"payBookId", "kept"}, {"type", 11}, {"orderId", "O1"}}, ""},
      {{{"payBookId", "z"}, {"type", 44}, {"orderId", "O2"}},
       "INVALID_DATA: Khoản cấn trừ này phát sinh khi thanh toán đơn bán tại quầy O2, không thể xóa riêng. Vui lòng "
       "hủy "
       "đơn để hoàn lại công nợ."},
      {{{"payBookId", "z"}, {"type", 1}, {"orderId", "O3"}},
       "INVALID_DATA: Khoản cấn trừ này phát sinh khi trả hàng theo phiếu QX, không thể xóa riêng. Vui lòng hủy đơn để "
       "hoàn lại công nợ."},
      {{{"payBookId", "z"}, {"type", 2}, {"orderId", "gone"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.dump());
    auto checked = check_pay_book_editable(conn, c.entry, "S");
    // A success is turned into empty text, so one comparison checks both whether the edit is
    // allowed and the exact refusal.
    EXPECT_EQ(checked ? std::string() : checked.error().text(), c.refusal);
  }
}

}  // namespace

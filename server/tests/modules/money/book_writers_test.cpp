// The cash-book and pay-book row writers, the display rules their notes and
// search texts follow, and the money step's savepoint and log line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modules/money/cashbook.hpp"
#include "modules/money/display_text.hpp"
#include "modules/money/money_step.hpp"
#include "modules/money/paybook.hpp"
#include "money_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using BookWriters = MoneyBooks;

// Numbers are written out in full, without an exponent, at both ends of the scale: 1e21 gets all
// its zeros and 1e-7 becomes 0.0000001. An unsigned value above the signed 64-bit range is capped
// at 9223372036854775807. Null reads "undefined", and arrays appear as compact JSON.
TEST(MoneyDisplay, ValuesAsNotesShowThem) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json(), "undefined"},
      {Json(150000.0), "150000"},
      {Json(12.5), "12.5"},
      {Json(1e21), "1000000000000000000000"},
      {Json(1e-7), "0.0000001"},
      {Json(-2.5e-3), "-0.0025"},
      {Json(1.5e22), "15000000000000000000000"},
      {Json(std::numeric_limits<std::uint64_t>::max()), "9223372036854775807"},
      {Json("abc"), "abc"},
      {Json(true), "true"},
      {Json::parse(R"([1,"a"])"), R"([1,"a"])"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(value_to_display_text(value), text) << value.dump();

  // A filled optionOrderCode wins over orderCode; an empty one, as in the next case, falls back to
  // orderCode. With neither present the text is "undefined", not an empty string.
  EXPECT_EQ(order_code_for_cash_book(Json::parse(R"({"orderCode": "HD1", "optionOrderCode": "X-9"})")), "X-9");
  EXPECT_EQ(order_code_for_pay_book(Json::parse(R"({"orderCode": "HD1", "optionOrderCode": ""})")), "HD1");
  EXPECT_EQ(order_code_for_debt_goods(Json::object()), "undefined");
  // Despite the order of the arguments, the value goes in front of the text. A value of 0 counts
  // as nothing to show and adds no "0".
  EXPECT_EQ(prefix_with_value_text("(x)", Json("Ghi nợ")), "Ghi nợ(x)");
  EXPECT_EQ(prefix_with_value_text("(x)", Json(0)), "(x)");
}

TEST(MoneyDisplay, CashEntryTextsOfPayBookTypes) {
  EXPECT_EQ(describe_pay_book_cash_entry(2, Json(), Json()), "Cho undefined nợ");
  // A note of blanks only counts as no note, so no empty brackets are added; in the next case the
  // note is trimmed before it goes between them.
  EXPECT_EQ(describe_pay_book_cash_entry(22, Json("An"), Json("   ")), "An trả nợ");
  EXPECT_EQ(describe_pay_book_cash_entry(22, Json("An"), Json("  tiền mặt ")), "An trả nợ (tiền mặt)");
  EXPECT_EQ(describe_pay_book_cash_entry(1, Json("An"), Json(5)), "Mượn nợ từ An");
  EXPECT_EQ(describe_pay_book_cash_entry(11, Json("An"), Json()), "Trả nợ cho An");
  // A type without a text of its own gives nullopt, which a caller can tell apart from an empty
  // description.
  EXPECT_EQ(describe_pay_book_cash_entry(33, Json("An"), Json("x")), std::nullopt);
}

// The search text joins the category's name, the amount and the note, in lower case and without
// accents, and leaves out whatever is empty. For the first case that is "ban hang", "150000" and
// "thu tien".
TEST_F(BookWriters, CashBookRowKeysAmountsAndSearchText) {
  struct Case {
    double amount;
    Json stored;
    const char* classify;
    std::string search;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN is stored as null and also drops out of the search text, as does a category id that is not
  // found. The amount 12.5 is searched as "125" because full stops are removed. The draft's id is
  // always text, so "5" must still match a category whose id is the number 5.
  const std::vector<Case> cases = {
      {150000.0, 150000, "6ef12397-0278-52f5-9e08-c12eb8086068", "ban hang 150000 thu tien"},
      {12.5, 12.5, "dup", "thu khac 125 thu tien"},  // income list first; full stops dropped
      {nan, nullptr, "nowhere", "thu tien"},
      {7, 7, "5", "so nam 7 thu tien"},  // a category id stored as the number 5
  };
  const Json shop_row = shop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    CashBookDraft draft{.note = "Thu tiền",
                        .contactId = "C1",
                        .time = "2024-05-01 10:00:00",
                        .typeOfMoneyId = kCash,
                        .classifyId = c.classify,
                        .referFromId = Json("O1"),
                        .referFromName = "Sell_Order",
                        .amount = c.amount,
                        .type = 1};
    auto stored = write_cash_book(conn, shop_row, draft, "E1");
    ASSERT_TRUE(stored) << stored.error().text();
    EXPECT_EQ((*stored)["amount"], c.stored);
    EXPECT_EQ((*stored)["textSearch"], c.search);
    // The draft's time has no zone and is read as UTC+7, so 10:00 is stored as 03:00 UTC.
    EXPECT_EQ((*stored)["time"], "2024-05-01T03:00:00.000Z");  // the DATE column keeps the canonical text
    EXPECT_EQ((*stored)["shopId"], "S");
    EXPECT_EQ((*stored)["employeeId"], "E1");
    EXPECT_EQ((*stored)["referFromName"], "Sell_Order");
    EXPECT_EQ((*stored)["validTax"], true);
  }

  // Names a source but gives no referFromId. A name without an id points at nothing, so both
  // columns must end up null. With the note and the category empty as well, the amount is all that
  // is left to search by.
  CashBookDraft unlinked{.note = "",
                         .contactId = nullptr,
                         .time = nullptr,
                         .typeOfMoneyId = kBank,
                         .classifyId = "",
                         .referFromName = "Sell_Order",
                         .amount = 3,
                         .type = 2};
  auto stored = write_cash_book(conn, shop_row, unlinked, "E1");
  ASSERT_TRUE(stored);
  EXPECT_TRUE((*stored)["referFromId"].is_null());
  EXPECT_TRUE((*stored)["referFromName"].is_null());
  EXPECT_EQ((*stored)["textSearch"], "3");
}

// The contact's name and phone come from the contact passed in, not from the JSON of the entry,
// and are stored in the row itself. They also open the search text, followed by the note and the
// amount.
TEST_F(BookWriters, PayBookRowCopiesTheContactAndNormalisesTime) {
  Json c1 = contact();
  auto with_time = write_pay_book(conn, Json::parse(R"({"amount": 500000, "remain": 500000, "type": 2,
      "contactId": "C1", "time": "2024-05-01 10:00:00", "note": "Ghi nợ"})"),
                                  c1, "S", "E1");
  ASSERT_TRUE(with_time) << with_time.error().text();
  EXPECT_EQ((*with_time)["time"], "2024-05-01T03:00:00.000Z");
  EXPECT_EQ((*with_time)["contactName"], "Nguyễn Văn An");
  EXPECT_EQ((*with_time)["contactPhone"], "0901234567");
  EXPECT_EQ((*with_time)["textSearch"], "nguyen van an 0901234567 ghi no 500000");
  // The entry sets neither aliveStatus nor paid, so 1 and 0 are the writer's defaults, while
  // debtAmount stays null.
  EXPECT_EQ((*with_time)["aliveStatus"], 1);
  EXPECT_EQ((*with_time)["paid"], 0);
  EXPECT_TRUE((*with_time)["debtAmount"].is_null());

  // Without a phone, a time or a note, the columns checked here are null and the search text
  // closes the gaps: "binh 10" has one space, not one for each missing part.
  auto no_phone = write_pay_book(conn, Json::parse(R"({"amount": 10, "type": 1, "contactId": "C1"})"),
                                 Json{{"fullName", "Bình"}}, "S", "E1");
  ASSERT_TRUE(no_phone);
  EXPECT_TRUE((*no_phone)["time"].is_null());
  EXPECT_TRUE((*no_phone)["contactPhone"].is_null());
  EXPECT_EQ((*no_phone)["textSearch"], "binh 10");
}

TEST_F(BookWriters, FailingStepIsRolledBackAloneWithItsLogLine) {
  // Builds a step that inserts one row under the given id. The inner lambda copies id because it
  // runs after this outer call has returned, when a reference to the parameter would dangle.
  auto write = [&](const char* id) {
    return [this, id]() -> Status {
      auto stored = insert_cash_book_row(conn, Json{{"cashBookId", id}, {"amount", 1}}, "S", "E1");
      if (!stored) return fail(stored.error());
      return {};
    };
  };
  const std::string log = stderr_of([&] {
    run_money_step(conn, "CashBook", write("A"));
    // Inserts row B and only then fails, so the rollback has a real row to remove. A was written
    // before it and C after it, and both must stay.
    run_money_step(conn, "PayBook", [&]() -> Status {
      if (auto st = write("B")(); !st) return st;
      return fail_message("AMOUNT_INVALID", "quá số còn nợ");
    });
    run_money_step(conn, "Shop", write("C"));
  });
  // The label given to the step appears after "money/", and the steps that succeed write nothing
  // to the log.
  EXPECT_EQ(log, "Listener money/PayBook lỗi: AMOUNT_INVALID: quá số còn nợ\n");
  std::vector<std::string> ids;
  for (const Json& r : rows("CashBooks")) ids.push_back(r["cashBookId"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "C"}));
}

TEST_F(BookWriters, SavepointTroubleIsLoggedWithTheLabel) {
  // A step that releases the savepoint itself leaves the wrapper's release
  // nothing to release: the step's work stays, the failure is on record.
  const std::string released = stderr_of([&] {
    // The savepoint's name is part of what this test depends on: the step can release it early
    // only by using the same name as the wrapper, money_ev.
    run_money_step(conn, "Shop", [&]() -> Status {
      if (auto st = insert_cash_book_row(conn, Json{{"cashBookId", "R"}}, "S", ""); !st) return fail(st.error());
      return conn.exec("RELEASE money_ev");
    });
  });
  // rfind with position 0 tests for a prefix. The text after the colon is the database's own
  // message and is left unchecked.
  EXPECT_EQ(released.rfind("Listener money/Shop không giải phóng được savepoint money_ev: ", 0), 0u) << released;
  EXPECT_EQ(rows("CashBooks").size(), 1u);

  // A connection that was never opened cannot open a savepoint, so the step must not be called at
  // all: its writes would have nothing to roll back to. The flag ran shows that the body was
  // skipped, and the log line still names the step.
  DbConn closed;
  bool ran = false;
  const std::string skipped = stderr_of([&] {
    run_money_step(closed, "DebtGoods", [&]() -> Status {
      ran = true;
      return {};
    });
  });
  EXPECT_FALSE(ran);
  EXPECT_EQ(skipped.rfind("Listener money/DebtGoods không mở được savepoint money_ev: ", 0), 0u) << skipped;
}

}  // namespace

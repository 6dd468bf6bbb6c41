// POST /tool/paybook/debtStatement on books written by the real routes: a
// sale left partly unpaid and a manual debt; the matched statement, the
// mismatch answer with its numbers, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "sale_create_fixture.hpp"
#include "modules/money/book_kinds.hpp"
#include "query_text.hpp"

namespace mirel::test {
namespace {

constexpr const char* kStatementRoute = "/tool/paybook/debtStatement";
constexpr const char* kStatementManualTime = "2024-05-07T02:30:00.000Z";

struct StatementShop : CreateShop {
  std::string customer = create_contact({{"fullName", "Chị Lan"}, {"phone", "0913000222"}});
  std::string shirt = product("Áo", 100, 50000, {{"skuCode", "AO-1"}});
  std::string sale_id;
  std::string manual_id;

  StatementShop() {
    set("Shops", "shopId", session.shopId, Json{{"currency", "VND"}});
    // 2 x 100000 sold, 50000 paid: a debt of 150000.
    TJson order = created(sale(customer, {line(shirt, 2, 100000)},
                               {{"moneyPay", 50000}, {"moneyFromCustomer", 50000}}));
    sale_id = order.value("orderId", "");
    // This entry adds 20000 to the sale's 150000, which gives the 170000 the tests start from.
    TJson debt = post("/paybook/create", {{"contactId", customer}, {"type", 2}, {"amount", 20000},
                                          {"time", kStatementManualTime}, {"note", "Mượn tiền"},
                                          {"typeOfMoneyId", std::string(kCashSource)}});
    EXPECT_EQ(debt.value("error", TJson("?")), nullptr) << debt.dump();
    manual_id = debt.contains("payBook") ? debt["payBook"].value("payBookId", "") : "";
  }
  TJson statement(const TJson& body) { return post(kStatementRoute, body); }
};

TEST(DebtStatementRoute, MatchedStatementOfASaleAndAManualDebt) {
  StatementShop shop;
  // The statement is reconciled against this stored total, so the test stops here if the routes
  // did not bring it to 170000.
  ASSERT_EQ(number_of(shop.contact(shop.customer), "debtFromBuyer"), 170000);
  TJson answer = shop.statement({{"contactId", shop.customer}, {"type", "+1"}});
  EXPECT_EQ(keys_in_order(answer), (std::vector<std::string>{"error", "statement", "reconciliation"})) << answer.dump();
  EXPECT_EQ(answer["reconciliation"], (TJson{{"status", "matched"}, {"expectedDebt", 170000}, {"openDebtTotal", 170000},
                                             {"difference", 0}, {"tolerance", 0.5}}));
  const TJson& statement = answer["statement"];
  EXPECT_EQ(statement["totalDebt"], 170000);
  EXPECT_EQ(statement["contact"], (TJson{{"contactId", shop.customer}, {"fullName", "Chị Lan"}, {"phone", "0913000222"}}));
  ASSERT_EQ(statement["items"].size(), 2u);
  const TJson& sale = statement["items"][0];
  EXPECT_EQ(sale["referFromId"], shop.sale_id);
  EXPECT_EQ(sale["sourceLabel"], "Bán hàng");
  // The order's code is generated, so it only has to be present.
  EXPECT_NE(sale["code"], "");
  EXPECT_EQ(sale["remain"], 150000);
  // The net amounts add up to what remains: 200000 - 50000 = 150000. Money paid with the order
  // appears as a negative adjustment line, without code, quantity or price.
  EXPECT_EQ(sale["detailLines"],
            (TJson::array({{{"kind", "product"}, {"code", "AO-1"}, {"info", "Áo"}, {"quantity", 2}, {"unit", "Cái"},
                            {"price", 100000}, {"netAmount", 200000}},
                           {{"kind", "adjustment"}, {"info", "Đã thanh toán khi lập đơn"}, {"netAmount", -50000}}})));
  const TJson& manual = statement["items"][1];
  EXPECT_EQ(manual["payBookId"], shop.manual_id);
  // The note serves as the info of a manual debt, while the kind's name goes to sourceLabel.
  // Having no order behind it does not make the source unavailable.
  EXPECT_EQ(manual["info"], "Mượn tiền");
  EXPECT_EQ(manual["sourceLabel"], "Shop cho nợ");
  EXPECT_EQ(manual["sourceUnavailable"], false);

  // The other side: nothing owed either way.
  TJson other = shop.statement({{"contactId", shop.customer}, {"type", 2.7}});
  // A numeric type is cut to a whole number, so 2.7 means 2. Rounding would make it 3, which is
  // refused. No debts gives an empty array, not null.
  EXPECT_EQ(other["statement"]["items"], TJson::array());
  EXPECT_EQ(other["statement"]["title"], "Các khoản cửa hàng còn phải thanh toán");
  EXPECT_EQ(other["reconciliation"]["openDebtTotal"], 0);
}

TEST(DebtStatementRoute, MismatchAnswersCarryTheNumbers) {
  StatementShop shop;
  const TJson body = {{"contactId", shop.customer}, {"type", 1}};
  // A difference of exactly the tolerance still matches.
  shop.set_contact(shop.customer, Json{{"debtFromBuyer", 170000.5}});
  EXPECT_EQ(shop.statement(body)["reconciliation"]["status"], "matched");

  // 0.75 has an exact binary form, as 0.5 does, so the differences can be compared without
  // rounding error.
  shop.set_contact(shop.customer, Json{{"debtFromBuyer", 170000.75}});
  TJson total_off = shop.statement(body);
  EXPECT_EQ(keys_in_order(total_off), (std::vector<std::string>{"error", "ms", "reconciliation"}));
  EXPECT_EQ(total_off["error"], "DEBT_RECONCILIATION_REQUIRED");
  EXPECT_EQ(total_off["ms"], "Tổng các khoản nợ chưa khớp tổng công nợ. Vui lòng thử lại; nếu vẫn còn, cần đối soát "
                             "trước khi gửi khách.");
  // The difference is the open total minus the expected debt: 170000 - 170000.75 = -0.75.
  // invalidPayBookId is null because each debt is consistent in itself and only the total is off.
  EXPECT_EQ(total_off["reconciliation"],
            (TJson{{"status", "mismatch"}, {"expectedDebt", 170000.75}, {"openDebtTotal", 170000},
                   {"difference", -0.75}, {"tolerance", 0.5}, {"invalidPayBookId", nullptr}}));

  // Totals agree but one debt's amount, paid and remain do not.
  shop.set_contact(shop.customer, Json{{"debtFromBuyer", 170000}});
  // With 5000 marked as paid, 20000 - 5000 = 15000 no longer equals the stored remain of 20000.
  // The open total still comes to 170000, so the difference is 0 and only the id points to the
  // problem.
  shop.set("PayBooks", "payBookId", shop.manual_id, Json{{"paid", 5000}});
  TJson inconsistent = shop.statement(body);
  EXPECT_EQ(inconsistent["reconciliation"]["invalidPayBookId"], shop.manual_id) << inconsistent.dump();
  EXPECT_EQ(inconsistent["reconciliation"]["difference"], 0);

  // Another currency: tolerance 0.005, written as a float.
  shop.set("PayBooks", "payBookId", shop.manual_id, Json{{"paid", 0}});
  // Lower-case "vnd" does not count as VND and gets the finer tolerance. The 0.006 difference set
  // below exceeds 0.005 but would have passed under VND's 0.5.
  shop.set("Shops", "shopId", shop.session.shopId, Json{{"currency", "vnd"}});
  shop.set_contact(shop.customer, Json{{"debtFromBuyer", 170000.006}});
  TJson cents = shop.statement(body);
  EXPECT_EQ(cents["reconciliation"]["status"], "mismatch");
  EXPECT_EQ(cents["reconciliation"]["tolerance"], 0.005);
}

TEST(DebtStatementRoute, Refusals) {
  StatementShop shop;
  // The body is invalid as well, so this answer shows that the token is checked before the body.
  TJson unauth = shop.server->post(kStatementRoute, TJson::array(), "no-such-token");
  EXPECT_EQ(unauth, (TJson{{"error", "not auth"}}));
  // As text, the type must be a plain whole number: "1.0" and " 1" fail although "+1" passes. The
  // boolean true is not taken as 1, and a numeric contactId is not converted.
  const TJson bodies[] = {
      TJson::array(),
      {{"type", 1}},
      {{"contactId", ""}, {"type", 1}},
      {{"contactId", 12}, {"type", 1}},
      {{"contactId", shop.customer}, {"type", 0}},
      {{"contactId", shop.customer}, {"type", 3}},
      {{"contactId", shop.customer}, {"type", true}},
      {{"contactId", shop.customer}, {"type", "1.0"}},
      {{"contactId", shop.customer}, {"type", " 1"}},
  };
  for (const TJson& body : bodies) EXPECT_EQ(shop.statement(body), kValidate) << body.dump();
  // The raw client is used because the body must arrive as broken JSON.
  auto raw = shop.server->client().Post(kStatementRoute, shop.server->headers(shop.token()), "{not json", "text/plain");
  ASSERT_TRUE(raw);
  // Parsing with exceptions turned off makes an unreadable answer fail the comparison instead of
  // throwing.
  EXPECT_EQ(TJson::parse(raw->body, nullptr, false), kValidate);
  // Blanks are not an empty id, so the request passes validation and is refused only when no such
  // contact is found.
  EXPECT_EQ(shop.statement({{"contactId", "   "}, {"type", 1}}), refusal("Không tìm thấy khách hàng"));
}

}  // namespace
}  // namespace mirel::test

// The debt statement's pure parts: items, product and adjustment lines of a
// statement built from JSON rows, the whole-number reader of the request and
// the reconciliation rules (tolerance, inconsistent open debts, the sum).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modules/excel_export/debt_statement.hpp"
#include "modules/excel_export/open_debts.hpp"
#include "query_text.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Starts from a complete row of a debt that refers to no document and lays the given fields over
// it, so a test names only what it is about. The default paid of null matters: the builder then
// has to work out what was paid from amount and remain.
Json statement_debt(const Json& fields) {
  Json row = {{"payBookId", "pb"}, {"time", "2024-05-01T03:00:00.000Z"}, {"note", nullptr},
              {"referFromId", nullptr}, {"referFromName", nullptr}, {"amount", 0}, {"paid", nullptr}, {"remain", 0}};
  // Goes key by key: a given key replaces its default, a new one is added, and the keys left out
  // keep their defaults.
  for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
  return row;
}

// One sale is followed through every kind of line: an ordinary product, the repair service, a
// product that is gone and one without properties, then the adjustments. The product lines keep
// the order of SellLines and the adjustments come after them.
TEST(DebtStatementBuild, SaleItemWithProductRepairAndAdjustmentLines) {
  StatementDocumentMap documents;
  documents["o-1"] = {
      {"orderId", "o-1"}, {"optionOrderCode", ""}, {"orderCode", "DH001"}, {"netAmount", 1000000},
      {"otherFee", -5000}, {"transportFee", 30000}, {"moneyDiscount", 10000}, {"moneyRedeem", 5000},
      {"SellLines",
       Json::array({{{"productId", "p-1"}, {"shopId", "s"}, {"quantity", 2}, {"unit", "Chiếc"}, {"priceReal", nullptr},
                     {"priceCost", 30000}, {"price", 45000},
                     {"Product", {{"productName", "Áo"}, {"skuCode", "SKU1"}, {"unit", ""},
                                  {"properties", Json::array({{{"value", "Đỏ"}}, {{"value", "XL"}}})}}}},
                    {{"productId", "s"}, {"shopId", "s"}, {"quantity", 1}, {"price", 50000}, {"Product", nullptr}},
                    {{"productId", "gone"}, {"shopId", "s"}, {"quantity", 3}, {"Product", nullptr}},
                    {{"productId", "p-2"}, {"shopId", "s"}, {"quantity", 1}, {"productName", "Mũ"}, {"price", 7},
                     {"Product", {{"productName", "Mũ"}, {"properties", Json::array()}}}}})}};
  Json item = build_statement_item(
      documents, 1,
      statement_debt({{"referFromId", "o-1"}, {"referFromName", "Sell_Order"}, {"amount", 600000}, {"remain", 600000}}));
  // optionOrderCode is an empty string here, so the code falls back to orderCode.
  EXPECT_EQ(item["code"], "DH001");
  EXPECT_EQ(item["sourceLabel"], "Bán hàng");
  EXPECT_EQ(item["info"], "Bán hàng");
  EXPECT_EQ(item["note"], "");
  EXPECT_EQ(item["sourceUnavailable"], false);
  // First line: priceReal is null, so priceCost 30000 is taken before price 45000, and 2 x 30000
  // gives 60000. Its unit comes from the line because the product's own is empty. The second line
  // is the repair service because its productId equals its shopId. The third has neither a product
  // nor a name and gets the general word with price 0. Of the adjustments, the discount is 10000 +
  // 5000 = 15000 with a minus, and the payment is 600000 - 1000000 = -400000. The otherFee of
  // -5000 gives no line.
  const Json expected_lines = Json::array({
      {{"kind", "product"}, {"code", "SKU1"}, {"info", "Áo(Đỏ-XL)"}, {"quantity", 2}, {"unit", "Chiếc"},
       {"price", 30000}, {"netAmount", 60000}},
      {{"kind", "product"}, {"code", ""}, {"info", "DỊCH VỤ SỬA CHỮA"}, {"quantity", 1}, {"unit", "lần"},
       {"price", 50000}, {"netAmount", 50000}},
      {{"kind", "product"}, {"code", ""}, {"info", "Sản phẩm"}, {"quantity", 3}, {"unit", ""}, {"price", 0},
       {"netAmount", 0}},
      {{"kind", "product"}, {"code", ""}, {"info", "Mũ"}, {"quantity", 1}, {"unit", ""}, {"price", 7},
       {"netAmount", 7}},
      {{"kind", "adjustment"}, {"info", "Phí vận chuyển"}, {"netAmount", 30000}},
      {{"kind", "adjustment"}, {"info", "Chiết khấu"}, {"netAmount", -15000}},
      {{"kind", "adjustment"}, {"info", "Đã thanh toán khi lập đơn"}, {"netAmount", -400000}},
  });
  EXPECT_EQ(item["detailLines"], expected_lines);
}

// The same fee field changes its sign or meaning with referFromName: an otherFee of 20000 on a
// returned sale lowers the debt (-20000), while a fee of 20000 on an import raises it.
TEST(DebtStatementBuild, AdjustmentsFollowTheDebtKind) {
  struct Case {
    const char* kind;
    Json document;
    double amount;
    Json lines;
  };
  // Where netAmount is given it equals the amount, apart from the tiny difference of the rent, so
  // no payment line joins the adjustments. The returned import has no netAmount at all and must
  // not get a payment line either.
  const Case cases[] = {
      {"Return_Order", {{"otherFee", 20000}, {"netAmount", 100}}, 100,
       Json::array({{{"kind", "adjustment"}, {"info", "Phí"}, {"netAmount", -20000}}})},
      {"Import_Order", {{"fee", 20000}, {"moneyDiscount", 1.5}, {"netAmount", 100}}, 100,
       Json::array({{{"kind", "adjustment"}, {"info", "Phí"}, {"netAmount", 20000}},
                    {{"kind", "adjustment"}, {"info", "Giảm giá"}, {"netAmount", -1.5}}})},
      {"Return_Import", {{"ImportLines", Json::array()}, {"fee", 1}}, 0,
       Json::array({{{"kind", "adjustment"}, {"info", "Phí"}, {"netAmount", 1}}})},
      // A rent carries no adjustments; a difference of 0.0000005 is no payment.
      {"Rent_Order", {{"otherFee", 9}, {"netAmount", 100.0000005}}, 100, Json::array()},
  };
  for (const Case& c : cases) {
    // The map is keyed by document id, and the row below refers to the same "d"; that match is
    // what gives the builder its document.
    StatementDocumentMap documents{{"d", c.document}};
    Json item = build_statement_item(documents, 2,
                                     statement_debt({{"referFromId", "d"}, {"referFromName", c.kind}, {"amount", c.amount}}));
    EXPECT_EQ(item["detailLines"], c.lines) << c.kind;
  }
}

// Builds whole statements without any documents, so each row shows what is left when only the debt
// itself is known. The same rows run as type 1 and type 2, where only the title and the manual
// label differ.
TEST(DebtStatementBuild, ManualAndMissingDocumentsAndTheEnvelope) {
  const Json shop = {{"shopId", "s"}, {"shopName", "Tiệm"}, {"shopPhone", nullptr}, {"currency", "VND"}};
  const Json contact = {{"contactId", "c"}, {"fullName", "Lan"}, {"phone", ""}};
  // Row a has no paid and must get 500000 - 200000 = 300000. Row b refers to a document the empty
  // map lacks and carries its numbers as strings. Row c owes more than its amount, and row d has a
  // fraction.
  const std::vector<Json> debts = {
      statement_debt({{"payBookId", "a"}, {"amount", 500000}, {"remain", 200000}, {"note", "vay"}}),
      statement_debt({{"payBookId", "b"}, {"referFromId", "deleted"}, {"referFromName", "Sell_Order"},
                      {"amount", "1500"}, {"paid", 0}, {"remain", "1500"}}),
      statement_debt({{"payBookId", "c"}, {"amount", 100}, {"remain", 150}}),
      statement_debt({{"payBookId", "d"}, {"amount", 1500.5}, {"paid", 0}, {"remain", 1500.5}}),
  };
  for (std::int64_t type : {1, 2}) {
    Json statement = build_debt_statement(debts, {}, shop, contact, type);
    // A vector is compared, so the order of the keys is checked along with their names.
    EXPECT_EQ(test::keys_in_order(statement),
              (std::vector<std::string>{"generatedAt", "type", "title", "totalDebt", "contact", "shop", "items"}));
    EXPECT_EQ(statement["title"], type == 1 ? "Các khoản khách còn phải thanh toán"
                                            : "Các khoản cửa hàng còn phải thanh toán");
    // 200000 + 1500 + 150 + 1500.5: the string counts as a number, and the total sums remain, not
    // amount.
    EXPECT_EQ(statement["totalDebt"], 203150.5);
    EXPECT_EQ(statement["contact"], (Json{{"contactId", "c"}, {"fullName", "Lan"}, {"phone", ""}}));
    // A null shopPhone becomes an empty string, while an offsetGMT the shop row does not have is
    // written as null.
    EXPECT_EQ(statement["shop"], (Json{{"shopId", "s"}, {"shopName", "Tiệm"}, {"shopPhone", ""}, {"currency", "VND"},
                                       {"offsetGMT", nullptr}}));
    const std::string generated = statement["generatedAt"].get<std::string>();
    // The time is the moment of building, so only its form can be checked: 24 characters is the
    // length of 2024-05-01T03:00:00.000Z.
    EXPECT_EQ(generated.size(), 24u) << generated;
    EXPECT_TRUE(generated.ends_with("Z")) << generated;
    const Json& items = statement["items"];
    const char* manual = type == 1 ? "Shop cho nợ" : "Khoản cửa hàng còn nợ";
    // For a debt without a document the note appears twice, as info and as note, and the code
    // stays empty.
    EXPECT_EQ(items[0], (Json{{"payBookId", "a"}, {"time", "2024-05-01T03:00:00.000Z"}, {"code", ""},
                              {"sourceLabel", manual}, {"info", "vay"}, {"note", "vay"}, {"referFromId", nullptr},
                              {"referFromName", nullptr}, {"sourceUnavailable", false}, {"amount", 500000},
                              {"paid", 300000}, {"remain", 200000}, {"detailLines", Json::array()}}));
    // The label depends on referFromName alone, so it stays even when the document cannot be
    // found.
    EXPECT_EQ(items[1]["sourceLabel"], "Bán hàng");
    EXPECT_EQ(items[1]["sourceUnavailable"], true);
    EXPECT_EQ(items[1]["remain"], 1500);
    // JSON equality holds between 1500 and 1500.0, so the type needs its own check: a whole amount
    // must be written without a fraction.
    EXPECT_TRUE(items[1]["remain"].is_number_integer());
    // 100 - 150 would be -50; the derived paid stops at 0.
    EXPECT_EQ(items[2]["paid"], 0);
    // Without a note, info falls back to the manual label.
    EXPECT_EQ(items[2]["info"], manual);
    EXPECT_EQ(items[3]["remain"], 1500.5);
  }
  Json empty = build_debt_statement({}, {}, shop, contact, 1);
  EXPECT_EQ(empty["items"], Json::array());
  EXPECT_EQ(empty["totalDebt"], 0);
}

// Numbers and strings follow different rules. A number loses its fraction (1.9 gives 1) and is
// held at the limits of int64 when it is too large, while a string must be whole digits with an
// optional sign, so "1.9", " 1" and a string of too many digits all give 0. Booleans, null, arrays
// and NaN give 0 too.
TEST(DebtStatementRules, WholeNumberReaderOfTheRequest) {
  const std::pair<Json, std::int64_t> cases[] = {
      {1, 1}, {"1", 1}, {1.9, 1}, {"+1", 1}, {2.7, 2}, {"-3", -3}, {"1.9", 0}, {"1.0", 0}, {" 1", 0},
      {"+", 0}, {"", 0}, {true, 0}, {false, 0}, {nullptr, 0}, {Json::array({1}), 0},
      {"99999999999999999999", 0}, {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::max()},
      {1e300, std::numeric_limits<std::int64_t>::max()}, {-1e300, std::numeric_limits<std::int64_t>::min()},
      {std::nan(""), 0},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(read_json_i64(value), expected) << value.dump();
}

TEST(DebtStatementRules, ToleranceByCurrencyAndInconsistentDebts) {
  // The currency code is matched by exact case, so "vnd" gets the finer tolerance, as do null and
  // a value that is not a string.
  const std::pair<Json, double> currencies[] = {
      {"VND", 0.5}, {"JPY", 0.5}, {"KRW", 0.5}, {"vnd", 0.005}, {"USD", 0.005}, {nullptr, 0.005}, {1, 0.005}};
  for (const auto& [currency, tolerance] : currencies)
    EXPECT_EQ(reconciliation_tolerance(Json{{"currency", currency}}), tolerance) << currency.dump();

  auto debt = [](const char* id, Json amount, Json paid, Json remain) {
    return Json{{"payBookId", id}, {"amount", amount}, {"paid", paid}, {"remain", remain}};
  };
  struct Case {
    const char* name;
    std::vector<Json> rows;
    const char* invalid;  // nullptr: none
  };
  // "paid disagrees": 100000 - 30000 is 70000, not 50000. In "remain over amount" row b agrees
  // with its paid (100 + 1 = 101) and fails only for exceeding the amount; row c is wrong as well,
  // but the first bad row is the one returned. A remain of 100.5 against 100 differs by exactly
  // 0.5 and still passes, so the limit itself is allowed. 1e308 * 10 overflows to infinity.
  const Case cases[] = {
      {"consistent", {debt("a", 100000, 50000, 50000), debt("b", 100000, nullptr, 50000)}, nullptr},
      {"paid disagrees", {debt("a", 100000, 30000, 50000)}, "a"},
      {"remain over amount", {debt("a", 100, 0, 100), debt("b", 100, -1, 101), debt("c", 1, 0, 9)}, "b"},
      {"within tolerance", {debt("a", 100, 0, 100.5)}, nullptr},
      {"negative amount", {debt("a", -1, -1, 0)}, "a"},
      {"not finite", {debt("a", 1e308 * 10, 0, 1)}, "a"},
  };
  for (const Case& c : cases) {
    const Json* found = find_invalid_open_debt(c.rows, 0.5);
    if (c.invalid == nullptr) {
      EXPECT_EQ(found, nullptr) << c.name;
    } else {
      ASSERT_NE(found, nullptr) << c.name;
      EXPECT_EQ(optional_pay_book_id(found), Json(c.invalid)) << c.name;
    }
  }
  EXPECT_EQ(optional_pay_book_id(nullptr), std::nullopt);
  // The sum of no rows is negative zero. Both zeros compare equal to 0, so signbit is needed to
  // tell them apart.
  const double empty_sum = sum_pay_book_remain({});
  EXPECT_TRUE(empty_sum == 0 && std::signbit(empty_sum));
  EXPECT_EQ(make_json_number(empty_sum), 0);
  // A numeric string counts and a row without remain adds nothing: 1.5 + 2 + 0.
  EXPECT_EQ(sum_pay_book_remain({Json{{"remain", "1.5"}}, Json{{"remain", 2}}, Json::object()}), 3.5);
}

}  // namespace
}  // namespace mirel

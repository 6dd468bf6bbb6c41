// The services under the order-payment routes: matching pay-book payments to
// order payments, the order lookups, the money-source writer and the rebuild
// of a contact's debt from the pay book.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/money/order_books.hpp"
#include "modules/sell_order/pay_lookups.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Rebuilds the side of the row's type for the row's shop and contact.
Result<double> rebuild_side_of(DbConn& conn, const Json& row) {
  return rebuild_contact_debt_side(conn, row["shopId"], row["contactId"], row["type"].get<std::int64_t>());
}

struct PayServices : ::testing::Test {
  SyncedDb db{Json{{"shopId", "S"}, {"mapSourceMoney", {{"cash", "150000"}, {"bank", 0.2}}}}};

  Json insert(const char* table, const Json& row) {
    auto stored = insert_row(db.conn, table, row);
    EXPECT_TRUE(stored) << (stored ? "" : stored.error().text());
    return stored ? *stored : Json();
  }
  Json row(const char* table, const std::string& id) {
    auto found = select_row_by_pk(db.conn, table, id);
    return found && *found ? **found : Json();
  }
  std::vector<Json> rows(const char* table) {
    auto found = select_rows(db.conn, table, StoreQuery{.order = {{"rowid", false}}});
    return found ? *found : std::vector<Json>{};
  }
  Json order_pay(const std::string& order, const Json& amount, const Json& time, const Json& created = nullptr) {
    Json pay = {{"shopId", "S"}, {"orderId", order}, {"amount", amount}, {"time", time}};
    if (!created.is_null()) pay["createdAt"] = created;
    return insert("OrderPays", pay);
  }
  std::string error_of(const Result<Json>& r) { return r ? "ok" : r.error().text(); }
};

const Json kDebtOfSale = {{"referFromName", "Sell_Order"}, {"referFromId", "o1"}};

TEST_F(PayServices, MatchFindsThePaymentOfEachOrderDebt) {
  order_pay("o1", 50000, "2024-05-07T09:00:00.000Z");
  const Json made = order_pay("o1", 100000, "2024-05-07T10:00:00.000Z");
  order_pay("o2", 0.1000000001, "2024-05-07T10:00:00.000Z");
  // 17:00 at +07:00 is 10:00 UTC; the shares round to six decimals or are read from text.
  const Json payment = {{"time", "2024-05-07T17:00:00+07:00"},
                        {"payForIds", {"d1", "rent", "d2"}},
                        {"mapAmount", {{"d1", 100000.0000004}, {"d2", " 0.1 "}}}};
  const Json related = {{"d1", kDebtOfSale},
                        {"rent", {{"referFromName", "Rent_Order"}, {"referFromId", "o1"}}},
                        {"d2", {{"referFromName", "Import_Order"}, {"referFromId", "o2"}}}};
  auto result = check_order_pays_match_pay_books(db.conn, payment, related);
  ASSERT_TRUE(result) << result.error().text();
  ASSERT_EQ(result->size(), 2u);
  EXPECT_EQ(result->begin().key(), "d1");
  EXPECT_EQ((*result)["d1"]["payment"]["orderPayId"], made["orderPayId"]);
  ASSERT_EQ((*result)["d1"]["payments"].size(), 2u);
  EXPECT_EQ((*result)["d1"]["payments"][1]["orderPayId"], made["orderPayId"]);
  EXPECT_EQ((*result)["d2"]["payment"]["orderId"], "o2");

  // Nothing settled (or no object) gives nothing, whatever the related entries.
  EXPECT_EQ(*check_order_pays_match_pay_books(db.conn, Json{{"payForIds", Json::array()}}, nullptr), Json::object());
  EXPECT_EQ(*check_order_pays_match_pay_books(db.conn, "x", nullptr), Json::object());
}

TEST_F(PayServices, MatchRefusals) {
  order_pay("o1", 100000, "2024-05-07T10:00:00.000Z");
  const Json payment = {
      {"time", "2024-05-07T10:00:00.000Z"}, {"payForIds", {"d1", "d9"}}, {"mapAmount", {{"d1", 100000}}}};
  const std::string missing = std::string("INVALID_DATA: ") + kMissingRelatedDebtMessage;
  const std::string mismatch = std::string("INVALID_DATA: ") + kOrderPayMismatchMessage;
  // A debt missing from the related entries fails even when the others match.
  EXPECT_EQ(error_of(check_order_pays_match_pay_books(db.conn, payment, {{"d1", kDebtOfSale}})), missing);
  EXPECT_EQ(error_of(check_order_pays_match_pay_books(db.conn, payment, {{"d1", kDebtOfSale}, {"d9", 5}})), missing);
  EXPECT_EQ(error_of(check_order_pays_match_pay_books(db.conn, payment, "related")), missing);
  // An order without payments, another share, or no time against a timed payment.
  const Json no_pays = {{"d1", kDebtOfSale}, {"d9", {{"referFromName", "Sell_Order"}, {"referFromId", "none"}}}};
  EXPECT_EQ(error_of(check_order_pays_match_pay_books(db.conn, payment, no_pays)), mismatch);
  const Json other_share = {{"time", payment["time"]}, {"payForIds", {"d1"}}, {"mapAmount", {{"d1", 99999}}}};
  EXPECT_EQ(error_of(check_order_pays_match_pay_books(db.conn, other_share, {{"d1", kDebtOfSale}})), mismatch);
  const Json untimed = {{"payForIds", {"d1"}}, {"mapAmount", {{"d1", 100000}}}};
  EXPECT_EQ(error_of(check_order_pays_match_pay_books(db.conn, untimed, {{"d1", kDebtOfSale}})), mismatch);
}

TEST_F(PayServices, MatchTellsEqualPaymentsApartByCreation) {
  const Json payment = {{"time", "2024-05-07T10:00:00.000Z"}, {"payForIds", {"d1"}}, {"mapAmount", {{"d1", 5}}}};
  order_pay("o1", 5, "2024-05-07T10:00:00.000Z", "2024-05-07T10:00:01.000Z");
  const Json later = order_pay("o1", 5, "2024-05-07T10:00:00.000Z", "2024-05-07T10:00:02.000Z");
  auto result = check_order_pays_match_pay_books(db.conn, payment, {{"d1", kDebtOfSale}});
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["d1"]["payment"]["orderPayId"], later["orderPayId"]);
  order_pay("o1", 5, "2024-05-07T10:00:00.000Z", "2024-05-07T10:00:02.000Z");
  EXPECT_EQ(error_of(check_order_pays_match_pay_books(db.conn, payment, {{"d1", kDebtOfSale}})),
            std::string("INVALID_DATA: ") + kOrderPayMismatchMessage);
}

TEST(PayLookups, ActiveCounterDebtOffset) {
  struct Case {
    Json extra;
    bool active;
  };
  const Case cases[] = {
      {{{"posDebtOffset", {{"canceledAt", nullptr}}}}, true},
      {{{"posDebtOffset", Json::object()}}, true},
      {{{"posDebtOffset", true}}, true},
      {{{"posDebtOffset", Json::array()}}, true},
      {{{"posDebtOffset", "x"}}, true},
      {{{"posDebtOffset", {{"canceledAt", "2024-05-07T10:00:00.000Z"}}}}, false},
      {{{"posDebtOffset", {{"canceledAt", 1}}}}, false},
      {{{"posDebtOffset", 0}}, false},
      {{{"posDebtOffset", ""}}, false},
      {{{"posDebtOffset", nullptr}}, false},
      {Json::object(), false},
      {"posDebtOffset", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(has_active_pos_debt_offset(Json{{"extraInfo", c.extra}}), c.active) << c.extra.dump();
}

TEST(PayLookups, MoneyTypesOfTheOtherPayments) {
  const std::vector<Json> pays = {
      {{"orderPayId", "a"}, {"amount", 10}, {"typeOfMoneyId", "cash"}},
      {{"orderPayId", "b"}, {"amount", 0}, {"typeOfMoneyId", "bank"}},
      {{"orderPayId", "c"}, {"amount", -5}, {"typeOfMoneyId", "bank"}},
      {{"orderPayId", "d"}, {"amount", "7"}},
      {{"orderPayId", "e"}, {"amount", 3}, {"typeOfMoneyId", "cash"}},
  };
  EXPECT_EQ(Json(other_pay_money_types(pays, "e")), Json({"cash", nullptr}));
  EXPECT_EQ(Json(other_pay_money_types(pays, "x")), Json({"cash", nullptr, "cash"}));
  EXPECT_EQ(sell_order_code_text(Json{{"orderCode", 12}}), "12");
  EXPECT_EQ(sell_order_code_text(Json::object()), "");
}

TEST_F(PayServices, ImportOrderForPayment) {
  insert("ImportOrders", {{"orderId", "i1"}, {"shopId", "S"}, {"status", 2}});
  const Json contact = insert("Contacts", {{"shopId", "S"}, {"fullName", "NCC"}});
  insert("ImportOrders", {{"orderId", "i2"}, {"shopId", "S"}, {"contactId", contact["contactId"]}});
  insert("ImportLines", {{"orderId", "i2"}, {"shopId", "S"}, {"quantity", 2}});
  const Json first = order_pay("i2", 1, "2024-05-07T10:00:00.000Z");
  const Json second = order_pay("i2", 2, "2024-05-07T09:00:00.000Z");

  auto bare = load_import_order_for_payment(db.conn, "S", "i1");
  ASSERT_TRUE(bare && *bare);
  EXPECT_EQ((**bare)["Contact"], nullptr);
  EXPECT_EQ((**bare)["ImportLines"], Json::array());
  EXPECT_EQ((**bare)["OrderPays"], Json::array());
  auto full = load_import_order_for_payment(db.conn, "S", "i2");
  ASSERT_TRUE(full && *full);
  EXPECT_EQ((**full)["Contact"]["fullName"], "NCC");
  EXPECT_EQ((**full)["ImportLines"].size(), 1u);
  // Insertion order, not time order.
  EXPECT_EQ((**full)["OrderPays"][0]["orderPayId"], first["orderPayId"]);
  EXPECT_EQ((**full)["OrderPays"][1]["orderPayId"], second["orderPayId"]);
  auto other_shop = load_import_order_for_payment(db.conn, "T", "i2");
  ASSERT_TRUE(other_shop);
  EXPECT_FALSE(*other_shop);
}

TEST_F(PayServices, MoneySourceMovementsAndShiftLines) {
  insert("Shifts", {{"shiftId", "old"}, {"shopId", "S"}, {"employeeId", "e"}, {"isClosed", true}});
  const MoneySourceMovement moves[] = {{"cash", -50000}, {"bank", 0.1}, {3, 1e16}, {"bank", 1}};
  ASSERT_TRUE(record_money_source_movements(db.conn, "S", "e", moves, "Cancel_Pay_Data"));
  EXPECT_EQ(row("Shops", "S")["mapSourceMoney"].dump(), R"({"cash":100000,"bank":1.3,"3":1e+16})");
  EXPECT_TRUE(rows("ShiftLines").empty());  // no open shift

  insert("Shifts", {{"shiftId", "open"}, {"shopId", "S"}, {"employeeId", "e"}, {"isClosed", false}});
  const MoneySourceMovement twice[] = {{"cash", 5}, {"cash", -2}};
  ASSERT_TRUE(record_money_source_movements(db.conn, "S", "e", twice, "Cancel_Pay_Data"));
  EXPECT_EQ(row("Shops", "S")["mapSourceMoney"]["cash"], 100003);
  const std::vector<Json> lines = rows("ShiftLines");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["action"], "Cancel_Pay_Data");
  EXPECT_EQ(lines[1]["amount"], -2);
  EXPECT_EQ(lines[1]["shiftId"], "open");
  EXPECT_EQ(lines[1]["typeOfMoneyId"], "cash");
}

TEST_F(PayServices, MoneySourceRefusals) {
  const Json before = row("Shops", "S")["mapSourceMoney"];
  const std::string bad = std::string("INVALID_DATA: ") + kBadMovementMessage;
  for (const Json& source : {Json(nullptr), Json::array(), Json::object()}) {
    const MoneySourceMovement moves[] = {{"cash", 5}, {source, 1}};
    auto r = record_money_source_movements(db.conn, "S", "e", moves, "A");
    EXPECT_EQ(r ? "ok" : r.error().text(), bad) << source.dump();
  }
  const MoneySourceMovement nan_move[] = {{"cash", std::nan("")}};
  EXPECT_FALSE(record_money_source_movements(db.conn, "S", "e", nan_move, "A"));
  EXPECT_EQ(row("Shops", "S")["mapSourceMoney"], before);
  const MoneySourceMovement fine[] = {{"cash", 1}};
  auto missing = record_money_source_movements(db.conn, "T", "e", fine, "A");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ApiError::Kind::NotAuth);
  EXPECT_TRUE(record_money_source_movements(db.conn, "T", "e", {}, "A"));  // nothing to do, nothing read
}

TEST(MoneySourceMoves, CashBookReversal) {
  struct Case {
    Json row;
    Json source;
    double amount;
  };
  const Case cases[] = {
      {{{"type", 2}, {"amount", 30000}, {"typeOfMoneyId", "cash"}}, "cash", 30000},
      {{{"type", 1}, {"amount", 30000}, {"typeOfMoneyId", "cash"}}, "cash", -30000},
      {{{"type", 1.5}, {"amount", "10"}, {"typeOfMoneyId", "bank"}}, "bank", -10},
      {{{"type", "x"}, {"amount", 7}}, nullptr, 7},
  };
  for (const Case& c : cases) {
    const MoneySourceMovement m = cash_book_reversal_amount(c.row);
    EXPECT_EQ(m.typeOfMoneyId, c.source) << c.row.dump();
    EXPECT_EQ(m.amount, c.amount) << c.row.dump();
  }
}

TEST_F(PayServices, ContactDebtRebuiltFromThePayBook) {
  const Json contact = insert("Contacts", {{"shopId", "S"}, {"fullName", "Khách"}, {"debtFromBuyer", 1}});
  const Json id = contact["contactId"];
  auto entry = [&](int type, double amount, const char* time, int alive = 1, const Json& debt = nullptr) {
    return insert("PayBooks", {{"shopId", "S"},
                               {"contactId", id},
                               {"type", type},
                               {"amount", amount},
                               {"time", time},
                               {"aliveStatus", alive},
                               {"debtAmount", debt}});
  };
  const Json debt = entry(2, 100000, "2024-05-01T00:00:00.000Z");
  const Json paid = entry(22, 30000, "2024-05-02T00:00:00.000Z");
  const Json closed = entry(22, 999, "2024-05-02T12:00:00.000Z", 0);
  const Json cleared = entry(44, 20000, "2024-05-03T00:00:00.000Z", 1, 50000.0000005);
  const Json seller = entry(1, 7, "2024-05-03T00:00:00.000Z");
  ASSERT_TRUE(rebuild_side_of(db.conn, paid));
  EXPECT_EQ(row("PayBooks", debt["payBookId"])["debtAmount"], 100000);
  EXPECT_EQ(row("PayBooks", paid["payBookId"])["debtAmount"], 70000);
  EXPECT_EQ(row("PayBooks", closed["payBookId"])["debtAmount"], 70000);
  EXPECT_EQ(row("PayBooks", cleared["payBookId"])["debtAmount"], 50000.0000005);  // within 0.000001: kept
  EXPECT_EQ(row("PayBooks", seller["payBookId"])["debtAmount"], nullptr);         // the other side
  EXPECT_EQ(row("Contacts", id)["debtFromBuyer"], 50000);

  // A type outside the buyer's three rebuilds the seller side.
  ASSERT_TRUE(rebuild_side_of(db.conn, Json{{"shopId", "S"}, {"contactId", id}, {"type", 9}}));
  EXPECT_EQ(row("Contacts", id)["debtFromSeller"], 7);
  const Json other = insert("Contacts", {{"shopId", "S"}, {"debtFromSeller", 5}});
  ASSERT_TRUE(rebuild_side_of(
      db.conn, Json{{"shopId", "S"}, {"contactId", other["contactId"]}, {"type", 11}}));
  EXPECT_EQ(row("Contacts", other["contactId"])["debtFromSeller"], 0);
}

TEST_F(PayServices, ContactDebtSumsWithoutFloatNoise) {
  const Json contact = insert("Contacts", {{"shopId", "S"}});
  const Json first = insert("PayBooks", {{"shopId", "S"},
                                         {"contactId", contact["contactId"]},
                                         {"type", 2},
                                         {"amount", 0.1},
                                         {"time", "2024-05-01T00:00:00.000Z"}});
  insert("PayBooks", {{"shopId", "S"},
                      {"contactId", contact["contactId"]},
                      {"type", 2},
                      {"amount", 0.2},
                      {"time", "2024-05-02T00:00:00.000Z"}});
  ASSERT_TRUE(refresh_contact_debt_after_payment(db.conn, first));
  EXPECT_EQ(row("Contacts", contact["contactId"])["debtFromBuyer"], 0.3);
}

}  // namespace

// Whether a sale's excess may be kept: the checks of one payment, and those
// of an existing deliver-later order paid or completed with an excess.
#include <gtest/gtest.h>

#include <functional>

#include "retained_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kUnsound = "INVALID_DATA: Số tiền thanh toán không hợp lệ.";
constexpr const char* kUnsupported =
    "INVALID_DATA: Giữ tiền thừa chỉ hỗ trợ đơn bán tại quầy mới có khách hàng, không kèm liệu trình.";
constexpr const char* kNotDue = "INVALID_DATA: Tiền thanh toán đơn phải bằng tổng tiền hàng khi giữ tiền thừa.";
constexpr const char* kUnknownSource = "INVALID_DATA: Nguồn tiền không hợp lệ.";
constexpr const char* kState =
    "INVALID_DATA: Chỉ giữ tiền thừa khi thanh toán hoặc hoàn thành đơn giao sau đang xử lý, chưa có trả hàng hoặc cấn "
    "trừ.";
constexpr const char* kRelated =
    "INVALID_DATA: Đơn đã có phiếu trả hàng hoặc công nợ liên quan, không thể giữ thêm tiền thừa.";
constexpr const char* kTooEarly = "INVALID_DATA: Thời gian giữ tiền thừa phải sau lần thanh toán trước của đơn.";
constexpr const char* kReceipts =
    "INVALID_DATA: Các khoản thu trước của đơn chưa khớp. Vui lòng đối soát trước khi giữ tiền thừa.";
constexpr const char* kNoExcess = "INVALID_DATA: Không có tiền thừa để ghi vào công nợ.";

// Outcome of validate_excess_payment as text: a record, none, or the error.
std::string outcome(const Result<std::optional<Json>>& r) {
  if (!r) return r.error().text();
  return *r ? "record" : "none";
}

// The body with the patch set over it; a member patched to "-" is removed.
Json patched(Json body, const Json& patch) {
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    if (it.value() == "-")
      body.erase(it.key());
    else
      body[it.key()] = it.value();
  }
  return body;
}

using RetainedValidation = RetainedShop;

TEST_F(RetainedValidation, ExcessOfANewCounterSaleMakesThePendingRecord) {
  auto result = validate_excess_payment(sale_body(500000, 450000), "req-1", shop());
  ASSERT_TRUE(result && *result) << outcome(result);
  const Json& record = **result;
  EXPECT_EQ(keys_of(record),
            (std::vector<std::string>{"version", "receivedAmount", "appliedAmount", "retainedAmount", "cashBookId",
                                      "payBookId", "orderPayId", "status", "canceledAt"}));
  EXPECT_EQ(record["version"], 1);
  EXPECT_EQ(record["receivedAmount"], 500000);
  EXPECT_EQ(record["appliedAmount"], 450000);
  EXPECT_EQ(record["retainedAmount"], 50000);
  EXPECT_EQ(record["status"], "pending");
  EXPECT_EQ(record["orderPayId"], nullptr);
  EXPECT_EQ(record["canceledAt"], nullptr);
  ASSERT_EQ(record["cashBookId"].get<std::string>().size(), 36u);
  ASSERT_EQ(record["payBookId"].get<std::string>().size(), 36u);
  EXPECT_NE(record["cashBookId"], record["payBookId"]);
}

TEST_F(RetainedValidation, PaymentChecksInOrder) {
  const Json shop_row = shop();
  const struct {
    Json patch;
    std::optional<std::string_view> ref;
    const char* expected;
  } cases[] = {
      {{{"moneyFromCustomer", "500"}}, "r", "record"},
      {{{"moneyFromCustomer", "abc"}}, "r", "none"},
      {{{"moneyFromCustomer", 450}}, "r", "none"},
      {{{"moneyFromCustomer", "-"}}, "r", kUnsound},
      {{{"moneyFromCustomer", nullptr}}, "r", kUnsound},
      {{{"moneyPay", -1}}, "r", kUnsound},
      {{{"netAmount", "inf"}}, "r", kUnsound},
      // Unsound amounts are refused before anything else is looked at.
      {{{"moneyPay", -1}, {"contactId", "-"}}, std::nullopt, kUnsound},
      {{}, std::nullopt, kUnsupported},
      {{}, "", kUnsupported},
      {{{"contactId", "-"}}, "r", kUnsupported},
      {{{"contactId", ""}}, "r", kUnsupported},
      {{{"orderType", 2}}, "r", kUnsupported},
      {{{"orderType", 3}}, "r", kUnsupported},
      {{{"kindOfOrder", 2}}, "r", kUnsupported},
      {{{"metaInfo", {{"hasTreatment", true}}}}, "r", kUnsupported},
      {{{"metaInfo", {{"hasTreatment", false}}}}, "r", "record"},
      {{{"debtOffsetAmount", 10}}, "r", kUnsupported},
      {{{"netAmount", 0}, {"moneyPay", 0}}, "r", kUnsupported},
      {{{"moneyPay", 449.99}}, "r", kNotDue},
      {{{"netAmount", 1}, {"moneyPay", 1.000001}}, "r", "record"},
      {{{"netAmount", 1}, {"moneyPay", 1.00001}}, "r", kNotDue},
      {{{"typeOfMoneyId", 5}}, "r", kUnknownSource},
      {{{"typeOfMoneyId", "5"}}, "r", "record"},
      {{{"typeOfMoneyId", "bank"}}, "r", kUnknownSource},
      {{{"typeOfMoneyId", "-"}}, "r", kUnknownSource},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome(validate_excess_payment(patched(sale_body(500, 450), c.patch), c.ref, shop_row)), c.expected)
        << c.patch << " ref " << (c.ref ? std::string(*c.ref) : "none");
  // A shop without a list of money sources knows none.
  EXPECT_EQ(outcome(validate_excess_payment(sale_body(500, 450), "r", Json{{"shopId", "S"}})), kUnknownSource);
}

struct KeepExcess : RetainedShop {
  static constexpr const char* kPayTime = "2024-05-02T08:00:00.000Z";
  static inline const Json kBody = {{"moneyFromCustomer", 400}, {"moneyPay", 300}, {"typeOfMoneyId", "cash"}};

  // A deliver-later order in processing, 400 due and 100 paid before (its
  // receipt and payment), with the fields patched.
  Json deliver_later(const Json& fields = Json::object()) {
    Json record = {{"shopId", "S"},     {"contactId", "C1"},       {"orderCode", "HD13"}, {"kindOfOrder", 1},
                   {"orderType", 2},    {"statusOfOrder", 4},      {"netAmount", 400},    {"moneyPay", 100},
                   {"time", kRetainedSaleTime}, {"typeOfMoneyId", "cash"}, {"employeeId", "E1"}};
    Json order = insert("SellOrders", patched(record, fields));
    insert("CashBooks", {{"shopId", "S"},
                         {"referFromId", order["orderId"]},
                         {"referFromName", "Sell_Order"},
                         {"type", 1},
                         {"amount", 100},
                         {"typeOfMoneyId", "cash"}});
    insert("OrderPays", {{"shopId", "S"}, {"orderId", order["orderId"]}, {"amount", 100}, {"time", kRetainedSaleTime}});
    return order;
  }
  Result<Json> validate(const Json& order, const Json& body = kBody, const Json& time = kPayTime) {
    return validate_keep_excess_as_debt(db.conn, order, body, shop(), "payment", time, "E2");
  }
};

TEST_F(KeepExcess, RemainingDueIsPaidAndTheRestRecorded) {
  const Json order = deliver_later();
  auto record = validate(order);
  ASSERT_TRUE(record) << record.error().text();
  EXPECT_EQ(keys_of(*record),
            (std::vector<std::string>{"version", "receivedAmount", "appliedAmount", "retainedAmount", "cashBookId",
                                      "payBookId", "orderPayId", "status", "canceledAt", "paidBefore", "action", "time",
                                      "employeeId", "typeOfMoneyId"}));
  EXPECT_EQ((*record)["receivedAmount"], 400);
  EXPECT_EQ((*record)["appliedAmount"], 300);
  EXPECT_EQ((*record)["retainedAmount"], 100);
  EXPECT_EQ((*record)["paidBefore"], 100);
  EXPECT_EQ((*record)["action"], "payment");
  EXPECT_EQ((*record)["time"], kPayTime);
  EXPECT_EQ((*record)["employeeId"], "E2");
  EXPECT_EQ((*record)["typeOfMoneyId"], "cash");

  // The request cannot change who the customer is, nor the amount due; the
  // money source falls back to the order's while the record keeps the body's.
  const Json body = patched(kBody, {{"contactId", ""}, {"kindOfOrder", 2}, {"netAmount", 1}, {"typeOfMoneyId", "-"}});
  auto from_order = validate(order, body);
  ASSERT_TRUE(from_order) << from_order.error().text();
  EXPECT_EQ((*from_order)["typeOfMoneyId"], nullptr);
  EXPECT_EQ((*from_order)["retainedAmount"], 100);
}

TEST_F(KeepExcess, Refusals) {
  using Setup = std::function<void(KeepExcess&, const Json&)>;
  const Setup none = [](KeepExcess&, const Json&) {};
  const struct {
    const char* name;
    Json order;
    Json body;
    Json time;
    Setup setup;
    const char* expected;
  } cases[] = {
      {"kept already", {{"extraInfo", {{"retainedChange", Json::object()}}}}, {}, kPayTime, none, kState},
      {"completed", {{"statusOfOrder", 5}}, {}, kPayTime, none, kState},
      {"counter sale", {{"orderType", 1}}, {}, kPayTime, none, kState},
      {"offset", {{"extraInfo", {{"posDebtOffset", {{"version", 1}}}}}}, {}, kPayTime, none, kState},
      {"money from debt", {{"extraInfo", {{"moneyFromDebt", 5}}}}, {}, kPayTime, none, kState},
      {"return id", {{"extraInfo", {{"returnOrderId", "R1"}}}}, {}, kPayTime, none, kState},
      {"return level", {{"returnLevel", 1}}, {}, kPayTime, none, kState},
      {"recalls", {}, {{"recalls", {1}}}, kPayTime, none, kState},
      {"recalls not a list", {{"extraInfo", "x"}}, {{"recalls", {{"a", 1}}}}, kPayTime, none, "ok"},
      {"return order",
       {},
       {},
       kPayTime,
       [](KeepExcess& t, const Json& o) {
         t.insert("SellOrders",
                  {{"shopId", "S"}, {"parentId", o["orderId"]}, {"statusOfOrder", 7}, {"kindOfOrder", -1}});
       },
       kRelated},
      {"live debt",
       {},
       {},
       kPayTime,
       [](KeepExcess& t, const Json& o) {
         t.insert("PayBooks", {{"shopId", "S"}, {"referFromId", o["orderId"]}, {"aliveStatus", 1}, {"type", 2}});
       },
       kRelated},
      {"retired debt",
       {},
       {},
       kPayTime,
       [](KeepExcess& t, const Json& o) {
         t.insert("PayBooks", {{"shopId", "S"}, {"referFromId", o["orderId"]}, {"aliveStatus", 0}, {"type", 2}});
       },
       "ok"},
      {"same time as a payment", {}, {}, kRetainedSaleTime, none, kTooEarly},
      {"no time", {}, {}, nullptr, none, kTooEarly},
      {"refund among receipts",
       {},
       {},
       kPayTime,
       [](KeepExcess& t, const Json& o) {
         t.insert("CashBooks", {{"shopId", "S"},
                                {"referFromId", o["orderId"]},
                                {"referFromName", "Sell_Order"},
                                {"type", 2},
                                {"amount", 0}});
       },
       kReceipts},
      {"paid more than received", {{"moneyPay", 150}, {"netAmount", 450}}, {}, kPayTime, none, kReceipts},
      {"no excess", {}, {{"moneyFromCustomer", 300}}, kPayTime, none, kNoExcess},
      {"treatment", {{"metaInfo", {{"hasTreatment", true}}}}, {{"metaInfo", nullptr}}, kPayTime, none, kUnsupported},
      {"fully paid", {{"netAmount", 100}}, {{"moneyPay", 0}}, kPayTime, none, kUnsupported},
      {"wrong source", {}, {{"typeOfMoneyId", "bank"}}, kPayTime, none, kUnknownSource},
  };
  for (const auto& c : cases) {
    const Json order = deliver_later(c.order);
    c.setup(*this, order);
    EXPECT_EQ(error_text(validate(order, patched(kBody, c.body), c.time)), c.expected) << c.name;
  }
}

TEST_F(KeepExcess, OrderWithoutEarlierPaymentsPassesWhateverTheTime) {
  Json order = insert("SellOrders", {{"shopId", "S"},
                                     {"contactId", "C1"},
                                     {"kindOfOrder", 1},
                                     {"orderType", 2},
                                     {"statusOfOrder", 4},
                                     {"netAmount", 300},
                                     {"moneyPay", 0}});
  EXPECT_EQ(error_text(validate(order, kBody, nullptr)), "ok");
  // Paid before without any receipt is refused.
  order["moneyPay"] = 100;
  EXPECT_EQ(error_text(validate(order, kBody, nullptr)), kReceipts);
}

}  // namespace

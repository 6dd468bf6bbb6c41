// Whether a sale's excess money may be kept, and the pending record that
// describes it. Reads only.
#include <cmath>

#include "modules/money/book_kinds.hpp"
#include "modules/sell_order/order_amounts.hpp"
#include "modules/sell_order/retained_change.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

namespace {

constexpr const char* kUnsoundAmountMessage = "Số tiền thanh toán không hợp lệ.";
constexpr const char* kUnsupportedSaleMessage =
    "Giữ tiền thừa chỉ hỗ trợ đơn bán tại quầy mới có khách hàng, không kèm liệu trình.";
constexpr const char* kPaymentNotDueMessage = "Tiền thanh toán đơn phải bằng tổng tiền hàng khi giữ tiền thừa.";
constexpr const char* kUnknownMoneySourceMessage = "Nguồn tiền không hợp lệ.";
constexpr const char* kOrderStateMessage =
    "Chỉ giữ tiền thừa khi thanh toán hoặc hoàn thành đơn giao sau đang xử lý, chưa có trả hàng hoặc cấn trừ.";
constexpr const char* kRelatedDocumentsMessage =
    "Đơn đã có phiếu trả hàng hoặc công nợ liên quan, không thể giữ thêm tiền thừa.";
constexpr const char* kPaymentTimeMessage = "Thời gian giữ tiền thừa phải sau lần thanh toán trước của đơn.";
constexpr const char* kEarlierReceiptsMessage =
    "Các khoản thu trước của đơn chưa khớp. Vui lòng đối soát trước khi giữ tiền thừa.";
constexpr const char* kNoExcessMessage = "Không có tiền thừa để ghi vào công nợ.";

// The value 1 is compared with two different members, orderType and kindOfOrder; the next constant
// is an orderType as well, while the last two are values of statusOfOrder.
constexpr std::int64_t kCounterSale = 1;
constexpr std::int64_t kDeliverLater = 2;
constexpr std::int64_t kProcessing = 4;
constexpr std::int64_t kReturned = 7;


// Zero (either sign) or a positive finite number.
bool is_sound_amount(double value) { return std::isfinite(value) && value >= 0; }

// Two money totals differ by more than the tolerance (NaN differs).
bool totals_differ(double a, double b) { return !(std::fabs(a - b) <= 0.000001); }

// One true term is enough to refuse. A due of exactly 0 is refused as well, so an order with
// nothing left to pay cannot keep excess, and any debtOffsetAmount other than 0 refuses whatever
// its sign.
bool is_unsupported_sale(const Json& body, std::optional<std::string_view> order_ref, double due) {
  const Json* meta = member_of(body, "metaInfo");
  return !order_ref || order_ref->empty() || !truthy_field(body, "contactId") ||
         integer_field(body, "orderType") != kCounterSale || integer_field(body, "kindOfOrder") != kCounterSale ||
         (meta != nullptr && truthy_field(*meta, "hasTreatment")) || due <= 0 ||
         number_field(body, "debtOffsetAmount") != 0;
}

// Some object item of the list has an `id` of the same kind and value.
bool money_source_listed(const Json& items, const Json& id) {
  // A shop whose list is absent or not an array therefore accepts no money source at all.
  if (!items.is_array()) return false;
  for (const Json& item : items) {
    const Json* item_id = item.is_object() ? member_of(item, "id") : nullptr;
    if (item_id != nullptr && json_strictly_equal(*item_id, id)) return true;
  }
  return false;
}

// A row at exactly t counts as not before it, so the new payment must be strictly later than each
// earlier one. A row time that cannot be read counts as 0, the start of 1970.
bool any_order_pay_not_before(const std::vector<Json>& rows, std::int64_t t) {
  for (const Json& row : rows)
    if (time_value_to_millis(field_or_null(row, "time")).value_or(0) >= t) return true;
  return false;
}

// Looks at each row because a sum alone can hide a payout: entries of 120 and -20 add up to 100
// just as one plain receipt of 100 does.
bool any_cash_book_not_receipt(const std::vector<Json>& rows) {
  for (const Json& row : rows)
    if (number_field(row, "amount") <= 0 || integer_field(row, "type") != kCashReceipt) return true;
  return false;
}

// Works only on what is already loaded, with extra being the order's extraInfo. The order must be
// in status 4 with orderType 2; an earlier retainedChange refuses, so excess is kept at most once
// per order.
bool order_state_refuses(const Json& order, const Json& extra, const Json& body) {
  return truthy_field(extra, "retainedChange") || integer_field(order, "statusOfOrder") != kProcessing ||
         integer_field(order, "orderType") != kDeliverLater || truthy_field(extra, "posDebtOffset") ||
         truthy_field(extra, "moneyFromDebt") || truthy_field(extra, "returnOrderId") ||
         truthy_field(order, "returnLevel") || has_array_items(member_of(body, "recalls"));
}

// Return orders of the order, or live pay-book entries that it caused.
Result<bool> has_related_documents(DbConn& conn, const std::string& shop_id, const std::string& order_id) {
  // Returns point to the sold order through parentId. Only those in status 7 count, so a return
  // that has moved on to another status does not block.
  auto returns = count_rows_where(conn, "SellOrders",
                                  {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("parentId", order_id),
                                   StoreFilter::Eq("statusOfOrder", kReturned)});
  if (!returns) return fail(returns.error());
  auto debts = count_rows_where(conn, "PayBooks",
                                {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("referFromId", order_id),
                                 StoreFilter::Eq("aliveStatus", kAlive)});
  if (!debts) return fail(debts.error());
  return *returns >= 1 || *debts >= 1;
}

// The order's receipts and payments must be plain receipts adding up to
// what it has been paid, all made before the new payment's time.
Status check_earlier_payments(DbConn& conn, const std::string& shop_id, const std::string& order_id, double paid_before,
                              const Json& time) {
  // Cash-book entries and OrderPays rows are two separate records of the same money, so both are
  // loaded and each must match paid_before by itself.
  auto receipts = select_cash_books_by_refer(conn, shop_id, order_id, kReferSellOrder);
  if (!receipts) return fail(receipts.error());
  auto pays =
      select_rows(conn, "OrderPays",
                  StoreQuery{.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("orderId", order_id)}});
  if (!pays) return fail(pays.error());
  // If the new time cannot be read it becomes 0, and then an earlier payment dated 1970 or later,
  // or with no readable time, refuses the request.
  if (any_order_pay_not_before(*pays, time_value_to_millis(time).value_or(0))) return fail_invalid_data(kPaymentTimeMessage);
  if (any_cash_book_not_receipt(*receipts) || totals_differ(sum_amount_field(*receipts), paid_before) ||
      totals_differ(sum_amount_field(*pays), paid_before))
    return fail_invalid_data(kEarlierReceiptsMessage);
  return {};
}

// The order as the payment leaves it: the body over the order, except the
// members the request may not change, as a counter sale owing what is left.
Json merge_order_with_payment(const Json& order, const Json& body, double paid_before) {
  // Works on a copy, so the caller's order keeps its stored values. Members that the body lacks
  // keep the order's value.
  Json merged = order.is_object() ? order : Json::object();
  if (body.is_object())
    for (auto it = body.begin(); it != body.end(); ++it) merged[it.key()] = it.value();
  // Put back after the body was laid over, so a request cannot swap the customer, shop, kind or
  // treatment flag that validate_excess_payment goes on to test. A member the order lacks becomes
  // null, even if the body sent one.
  for (const char* key : {"contactId", "shopId", "kindOfOrder", "metaInfo"}) merged[key] = field_or_null(order, key);
  // validate_excess_payment accepts orderType 1 only, so a deliver-later order would be refused
  // without this.
  merged["orderType"] = kCounterSale;
  // The total comes from the stored order and not from the body: a netAmount of 500 with 200 paid
  // before leaves 300 due.
  merged["netAmount"] = make_json_number(round6(number_field(order, "netAmount") - paid_before));
  return merged;
}

}  // namespace

// Has three outcomes: an error, an empty optional when there is nothing to keep, or the pending
// record. With 500 received, 300 applied and 300 due, the record keeps 200. Nothing is written;
// the record only describes what is to be stored.
Result<std::optional<Json>> validate_excess_payment(const Json& body, std::optional<std::string_view> order_ref,
                                                    const Json& shop) {
  // A NaN from these reads fails is_sound_amount, so an amount that is no number refuses instead
  // of passing as 0.
  const double received = number_field_or_nan(body, "moneyFromCustomer");
  const double applied = number_field_or_nan(body, "moneyPay");
  const double due = number_field_or_nan(body, "netAmount");
  if (!is_sound_amount(received) || !is_sound_amount(applied) || !is_sound_amount(due))
    return fail_invalid_data(kUnsoundAmountMessage);
  // Stands before the checks below so that an ordinary sale, paid exactly or in part, goes through
  // whatever its type, customer or money source.
  if (due >= received) return std::optional<Json>();
  if (is_unsupported_sale(body, order_ref, due)) return fail_invalid_data(kUnsupportedSaleMessage);
  // Because applied must match due, received minus applied below is the whole excess; a smaller
  // applied amount would turn unpaid goods into kept money.
  if (!amounts_agree(applied, due)) return fail_invalid_data(kPaymentNotDueMessage);
  if (!money_source_listed(field_or_null(shop, "typesOfMoney"), field_or_null(body, "typeOfMoneyId")))
    return fail_invalid_data(kUnknownMoneySourceMessage);
  // Both book ids are chosen here, so the record can name its entries before they exist;
  // orderPayId stays null. Rounding removes binary residue: 0.3 - 0.1 gives 0.19999999999999998,
  // which is stored as 0.2.
  return std::optional<Json>(Json{{"version", 1},
                                  {"receivedAmount", make_json_number(received)},
                                  {"appliedAmount", make_json_number(applied)},
                                  {"retainedAmount", make_json_number(round6(received - applied))},
                                  {"cashBookId", generate_uuid()},
                                  {"payBookId", generate_uuid()},
                                  {"orderPayId", nullptr},
                                  {"status", "pending"},
                                  {"canceledAt", nullptr}});
}

// Brings a later payment on a deliver-later order into the form that validate_excess_payment
// tests. Example: total 500, paid before 200, body with moneyPay 300 and moneyFromCustomer 350.
// The merged order owes 300, so the record has appliedAmount 300, retainedAmount 50 and paidBefore
// 200.
Result<Json> validate_keep_excess_as_debt(DbConn& conn, const Json& order, const Json& body, const Json& shop,
                                          std::string_view action, const Json& time, std::string_view employee_id) {
  const Json extra = object_field_or_empty(order, "extraInfo");
  // Needs no query, so an order in the wrong state is refused before the store is read.
  if (order_state_refuses(order, extra, body)) return fail_invalid_data(kOrderStateMessage);
  const std::string shop_id = read_string_field(order, "shopId");
  const std::string order_id = read_string_field(order, "orderId");
  auto related = has_related_documents(conn, shop_id, order_id);
  if (!related) return fail(related.error());
  if (*related) return fail_invalid_data(kRelatedDocumentsMessage);
  // Taken from the stored order; the body's moneyPay is the new payment and must not be mixed with
  // it. The same figure is checked against the books, subtracted from the total and saved as
  // paidBefore.
  const double paid_before = number_field(order, "moneyPay");
  if (auto checked = check_earlier_payments(conn, shop_id, order_id, paid_before, time); !checked)
    return fail(checked.error());

  auto pending = validate_excess_payment(merge_order_with_payment(order, body, paid_before), order_id, shop);
  if (!pending) return fail(pending.error());
  // Here the caller has asked to keep excess, so an empty optional, which is a normal answer for a
  // counter sale, becomes a refusal.
  if (!*pending) return fail_invalid_data(kNoExcessMessage);
  // The first star opens the Result and the second the optional; both were tested just above.
  Json record = std::move(**pending);
  record["paidBefore"] = make_json_number(paid_before);
  record["action"] = std::string(action);
  record["time"] = time;
  record["employeeId"] = std::string(employee_id);
  record["typeOfMoneyId"] = field_or_null(body, "typeOfMoneyId");
  return record;
}

}  // namespace mirel

/*
 * Decides whether a sale being completed may settle part of its amount against the customer's
 * debts, and builds the plan for it. Checks on the order and the request come first, then two
 * reads of the money books, and the first refusal ends the run. Only an order that passes them all
 * reaches validate_pos_debt_offset, which makes the plan.
 */
#include "modules/money/book_kinds.hpp"
#include "modules/sell_order/completion_offset.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "modules/events/refer_names.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/sell_order/money_row_checks.hpp"
#include "modules/sell_order/order_amounts.hpp"
#include "modules/money/order_books.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::int64_t kOrderDebtType = kContactOwesShop;

// A sale in progress with no other arrangement of its money: no treatment,
// no earlier offset or old-debt use, no return and no recall.
bool is_plain_sale_in_progress(const Json& order, std::size_t recall_count) {
  const Json& extra = field_or_null(order, "extraInfo");
  return integer_field(order, "statusOfOrder") == kOrderDelivering &&
         integer_field(order, "kindOfOrder") == kOrderKindSale &&
         !truthy_field(field_or_null(order, "metaInfo"), "hasTreatment") && !truthy_field(extra, "posDebtOffset") &&
         !truthy_field(extra, "moneyFromDebt") && !truthy_field(extra, "returnOrderId") && recall_count == 0 &&
         !(number_field(order, "returnLevel") > 0);
}

// The money handed over read as a number: none for null or missing.
double given_amount(const Json* value) {
  // Not-a-number stands for no amount, which makes check_money_taken refuse through its isfinite
  // test instead of treating the absence as 0.
  if (value == nullptr || value->is_null()) return std::nan("");
  return read_json_f64(*value);
}

// Compares the money booked with what the cashier was handed. With netAmount 500, 100 already paid
// and an offset of 150, 400 remains and 250 is left due: handing over 300 requires a moneyPay of
// 250, and handing over 200 requires 200.
Status check_money_taken(const Json& order, const CompletionOffsetRequest& request) {
  const double remaining = round6(number_field(order, "netAmount") - number_field(order, "moneyPay"));
  const double given = given_amount(request.moneyFromCustomer);
  // The finite test comes first, so a missing or unreadable amount never reaches std::min. The
  // small tolerance absorbs floating-point residue in the subtraction.
  const bool sound = std::isfinite(given) && given >= 0 &&
                     std::fabs(request.moneyPay - std::min(given, remaining - request.offsetAmount)) <= 0.000001;
  if (sound) return {};
  return fail(make_invalid_data_error("Tiền khách trả không khớp với số còn phải thanh toán sau cấn trừ."));
}

// One live entry of this type referring to the order is enough to refuse, whatever its amount. The
// filters take shop, customer and order from the order itself.
Status check_no_order_debt(DbConn& conn, const Json& order) {
  auto debt = select_first_row(conn, "PayBooks",
                               {StoreFilter::Eq("shopId", field_or_null(order, "shopId")),
                                StoreFilter::Eq("contactId", field_or_null(order, "contactId")),
                                StoreFilter::Eq("referFromId", field_or_null(order, "orderId")),
                                StoreFilter::Eq("referFromName", kReferSellOrder),
                                StoreFilter::Eq("type", kOrderDebtType), StoreFilter::Eq("aliveStatus", kAlive)});
  if (!debt) return fail(debt.error());
  if (!*debt) return {};
  return fail(make_invalid_data_error("Đơn đã có khoản ghi nợ. Vui lòng tải lại trước khi hoàn thành."));
}

// Requires moneyPay to be finite and not negative, all receipts to be of type one, and their sum
// to equal it. Both sides are rounded to six decimals, so 0.1 plus 0.2 still matches 0.3.
Status check_receipts_match(DbConn& conn, const Json& order) {
  auto receipts = select_cash_books_by_refer(conn, read_string_field(order, "shopId"),
                                             read_string_field(order, "orderId"), kReferSellOrder);
  if (!receipts) return fail(receipts.error());
  const double paid = number_field(order, "moneyPay");
  if (std::isfinite(paid) && paid >= 0 && !any_money_row_not_type_one(*receipts) &&
      round6(sum_amount_field(*receipts)) == round6(paid))
    return {};
  return fail(
      make_invalid_data_error("Phiếu thu không khớp số tiền đã trả. Vui lòng đối soát trước khi cấn trừ công nợ."));
}

}  // namespace

Result<PosDebtOffsetPlan> check_pos_offset_at_completion(DbConn& conn, const Json& order,
                                                         const CompletionOffsetRequest& request) {
  // Tested before the rest because it needs no read and the later checks assume an ordinary sale.
  if (!is_plain_sale_in_progress(order, request.recallCount)) {
    return fail(
        make_invalid_data_error("Cấn trừ khi hoàn thành chỉ hỗ trợ đơn bán đang xử lý, không kèm trả hàng "
                                "hoàn tiền hoặc liệu trình."));
  }
  if (auto st = check_money_taken(order, request); !st) return fail(st.error());
  if (auto st = check_no_order_debt(conn, order); !st) return fail(st.error());
  if (auto st = check_receipts_match(conn, order); !st) return fail(st.error());
  // Adds this change's money to the earlier payments: 250 now and 100 before give 350, which
  // together with an offset of 150 covers a netAmount of 500.
  const double total_paid = round6(request.moneyPay + number_field(order, "moneyPay"));
  return validate_pos_debt_offset(conn, read_string_field(order, "shopId"), read_string_field(order, "contactId"),
                                  request.time, number_field(order, "netAmount"), total_paid, request.offsetAmount,
                                  false);
}

}  // namespace mirel

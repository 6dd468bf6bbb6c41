// check_pay_book_editable (declared in paybook.hpp): the guard that keeps the
// entries of an order's retained change and counter offset whole.
#include <fmt/format.h>

#include "modules/money/display_text.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/paybook.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Shown when the payment that must be undone belongs to another order than the debt, which itself
// has no orderId.
constexpr const char* kPaidByRetainedChange =
    "Khoản nợ đã được thanh toán bằng tiền thừa của đơn hàng. Vui lòng hủy đơn thanh toán trước khi sửa hoặc xóa "
    "khoản nợ.";
constexpr const char* kPartOfRetainedChange =
    "Đơn có tiền thừa giữ vào công nợ không được sửa hoặc xóa giao dịch riêng. Vui lòng hủy đơn để xử lý toàn bộ "
    "khoản thu.";

// paid > 0, where a text that does not read as a number skips the check.
bool has_paid_part(const Json& paid) {
  // Guards the number read below: "abc" counts as unpaid, while "12" goes on and counts as paid.
  if (paid.is_string() && !parse_decimal_number(trim_unicode_whitespace(paid.get_ref<const std::string&>())))
    return false;
  return read_json_f64(paid) > 0;
}

// A standalone debt paid by a retained change's payment (type 22 with an orderId).
Status check_not_paid_by_retained_change(DbConn& conn, const Json& entry, std::string_view shop_id) {
  // A payment made through pay_pay_book_v2 carries no orderId, so it does not match here and
  // leaves the debt to the callers' own historyPay checks.
  auto payment =
      select_first_row(conn, "PayBooks",
                       {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("type", kContactPaysShop),
                        StoreFilter::Eq("aliveStatus", kAlive), StoreFilter::IsNotNull("orderId"),
                        StoreFilter::HasAll("payForIds", {field_or_null(entry, "payBookId")})});
  if (!payment) return fail(payment.error());
  if (*payment) return fail(make_invalid_data_error(kPaidByRetainedChange));
  return {};
}

// Gives the phrase that follows "khi" in the refusal. A "return" direction wins over the order's
// type, and an orderType other than 1 or 2 gets the general wording.
std::string offset_action_text(const Json& order, const Json& offset) {
  const Json& direction = field_or_null(offset, "direction");
  if (direction.is_string() && direction.get_ref<const std::string&>() == "return") return "trả hàng theo phiếu";
  switch (integer_field(order, "orderType")) {
    case 2:
      return "hoàn thành đơn giao sau";
    case 1:
      return "thanh toán đơn bán tại quầy";
    default:
      return "hoàn thành đơn hàng";
  }
}

Status check_order_bound_entry(DbConn& conn, const Json& entry, std::string_view shop_id) {
  auto order = select_first_row(
      conn, "SellOrders",
      {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("orderId", field_or_null(entry, "orderId"))});
  if (!order) return fail(order.error());
  // With no such order in the shop there is nothing to keep whole, so the entry stays editable.
  if (!*order) return {};
  const Json& extra = field_or_null(**order, "extraInfo");
  const Json& retained = field_or_null(extra, "retainedChange");
  const Json& id = field_or_null(entry, "payBookId");
  // The retained change blocks just the two entries it names, the debt and its payment. A
  // posDebtOffset below blocks whichever entry of the order came in, without comparing ids.
  if (retained.is_object() &&
      (field_or_null(retained, "payBookId") == id || field_or_null(retained, "debtPaymentId") == id))
    return fail(make_invalid_data_error(kPartOfRetainedChange));
  const Json& offset = field_or_null(extra, "posDebtOffset");
  if (!is_value_truthy(offset)) return {};
  const Json& o = **order;
  // The first filled value names the order for the user: with no optionOrderCode but an orderCode
  // of "DH12", the text says DH12, and orderId is the last resort.
  auto code = first_truthy_value(
      {&field_or_null(o, "optionOrderCode"), &field_or_null(o, "orderCode"), &field_or_null(o, "orderId")});
  return fail(make_invalid_data_error(
      fmt::format("Khoản cấn trừ này phát sinh khi {} {}, không thể xóa riêng. Vui lòng hủy đơn để hoàn lại công nợ.",
                  offset_action_text(o, offset), code ? value_to_display_text(*code) : std::string())));
}

}  // namespace

Status check_pay_book_editable(DbConn& conn, const Json& entry, std::string_view shop_id) {
  const std::int64_t type = integer_field(entry, "type");
  const bool order_bound = truthy_field(entry, "orderId");
  // The two branches exclude each other through order_bound. The paid test comes first so that an
  // unpaid debt costs no query.
  if (type == kContactOwesShop && !order_bound && has_paid_part(field_or_null(entry, "paid")))
    if (auto st = check_not_paid_by_retained_change(conn, entry, shop_id); !st) return st;
  // An entry outside these five types passes even with an orderId.
  if (order_bound && (type == kShopOwesContact || type == kContactOwesShop || type == kContactPaysShop ||
                      type == kSellerOffset || type == kBuyerOffset))
    return check_order_bound_entry(conn, entry, shop_id);
  return {};
}

}  // namespace mirel

/*
 * Decides whether a return can be cancelled and collects what the cancel will need, without
 * writing. The checks run from cheap to costly: the state of the return itself, then its time,
 * customer, products and debt, and finally the stock. Each step fills a field of ReturnCancelCheck
 * that a later step or the caller reads, so their order matters: the product map feeds the make-up
 * comparison and the stock moves, and a planned offset reversal switches off the paid-debt
 * refusal.
 */
#include "modules/sell_order/return_cancel_check.hpp"

#include <limits>
#include <string>
#include <vector>

#include "modules/orders/lines.hpp"
#include "modules/orders/store.hpp"
#include "modules/sell_order/cancel_checks.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/sell_order/line_ingredients.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/order_records.hpp"
#include "modules/sell_order/pay_lookups.hpp"
#include "modules/orders/line_totals.hpp"
#include "modules/orders/rental_goods.hpp"
#include "modules/orders/stock_changes.hpp"
#include "text/json_fields.hpp"
#include "modules/orders/stock_limits.hpp"
#include "modules/sell_order/stock_products.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The refusals that come before anything but the return itself is read.
Status check_return_state(DbConn& conn, std::string_view shop_id, const Json& order, bool plain_cancel) {
  // Only the plain cancel stops here; a clean cancel goes on, as it can undo the offset.
  if (plain_cancel && has_active_pos_debt_offset(order))
    return fail(make_invalid_data_error("Đơn có cấn trừ công nợ không được sửa. Vui lòng hủy đơn và tạo lại."));
  if (order_takes_money_from_debt(order)) {
    if (auto free = ensure_order_debt_not_offset_elsewhere(conn, shop_id, read_string_field(order, "orderId")); !free)
      return free;
  }
  if (integer_field(order, "kindOfOrder") != kOrderKindReturn)
    return fail_code("NOT_EXIST_ORDER");
  return {};
}

// The cancel must come strictly after the return (an unreadable return time
// counts as the earliest possible).
Status check_cancel_time(const Json& order, std::string_view time) {
  // A cancel time that cannot be read counts as 0, the start of 1970, and so fails against a
  // return made later than that.
  const std::int64_t cancel = time_value_to_millis(Json(time)).value_or(0);
  const Json* stored = member_of(order, "time");
  std::int64_t made = std::numeric_limits<std::int64_t>::min();
  if (stored != nullptr) made = time_value_to_millis(*stored).value_or(made);
  // Equal times refuse: a return and a cancel in the same millisecond do not pass.
  if (cancel > made) return {};
  return fail_code("TIME_CHANGE_STATUS_INVALID");
}

// The combo and ingredient make-up of the lines' products unchanged since
// the return.
Status check_line_make_up(const std::vector<Json>& lines, const Json& products) {
  // Builds a second view of the lines with the product data of today, then compares it with the
  // lines as stored. A difference means the stock moves worked out now would not mirror those of
  // the return.
  std::vector<Json> view = pick_line_stock_fields(lines);
  if (auto info = attach_product_info_to_lines(view, products); !info) return info;
  if (!ensure_line_ingredients_unchanged(lines, products, view, products))
    return fail(make_invalid_data_error("Dữ liệu thành phần bị thay đổi nên không thể hủy đơn trả hàng này"));
  return {};
}

// Turns the loaded entries into an object keyed by product id, so lines that share a product share
// one row.
Result<Json> load_stock_product_map(DbConn& conn, std::string_view shop_id, const std::vector<Json>& lines) {
  auto entries = load_stock_products_for_lines(conn, shop_id, lines);
  if (!entries) return fail(entries.error());
  Json products = Json::object();
  for (auto& [id, row] : *entries) products[id] = std::move(row);
  return products;
}

}  // namespace

Result<ReturnCancelOutcome> check_return_order_cancellable(DbConn& conn, std::string_view shop_id,
                                                           const Json& return_order, std::string_view time,
                                                           bool plain_cancel) {
  const std::string order_id = read_string_field(return_order, "orderId");
  if (auto st = check_return_state(conn, shop_id, return_order, plain_cancel); !st) return fail(st.error());
  ReturnCancelCheck check;
  // Planned ahead of the status test, so the reversal's own refusals come before the one about
  // status. The plan is only stored here; the caller carries it out.
  if (!plain_cancel && is_pos_debt_offset_version_one(return_order)) {
    auto plan = prepare_pos_debt_offset_reversal(conn, return_order);
    if (!plan) return fail(plan.error());
    check.offsetReversal = std::move(*plan);
  }
  if (integer_field(return_order, "statusOfOrder") != kOrderReturned)
    return fail(make_invalid_data_error("Đơn trả hàng phải ở trạng thái Đã trả"));
  if (auto st = check_cancel_time(return_order, time); !st) return fail(st.error());
  // The last argument lets inactive contacts be found too; whether the contact is active matters
  // only in the debt test below.
  auto customer = find_contact_by_id(conn, shop_id, read_string_field(return_order, "contactId"), false);
  if (!customer) return fail(customer.error());
  if (!*customer) return fail_code("NOT_EXIST_CUSTOMER");
  check.customer = std::move(**customer);
  const std::vector<Json> lines = read_order_lines(return_order);
  auto products = load_stock_product_map(conn, shop_id, lines);
  if (!products) return fail(products.error());
  check.products = std::move(*products);
  if (auto exist = check_line_products_exist(conn, lines, check.products); !exist) return fail(exist.error());
  auto debt = find_order_debt_entry(conn, shop_id, order_id);
  if (!debt) return fail(debt.error());
  check.debt = std::move(*debt);
  // Example: a debt entry with paid 50 refuses for an active customer, but passes for an inactive
  // one or when an offset is being undone.
  if (!check.offsetReversal && check.debt && number_field(*check.debt, "paid") > 0 &&
      truthy_field(check.customer, "active"))
    return fail_code("CAN_NOT_CANCEL_WHEN_EXIST_PAYBOOK_HISTORY");
  if (auto st = check_line_make_up(lines, check.products); !st) return fail(st.error());
  const Json base = map_base_unit_products(check.products);
  // Rental returns have their own way of computing the moves; the others are reversed on base-unit
  // products, the same map that the limit check reads.
  check.stockChanges = moves_rental_goods_only(return_order)
                           ? rental_return_stock_changes(lines, check.products, true)
                           : build_return_reversal_stock_changes(Json(lines), base);
  // Last on purpose: a shortage is an answer and not an error, and is given only when nothing else
  // refuses. The outcome then holds the shortage in place of the check.
  if (auto shortage = check_stock_limits(base, check.stockChanges, lines)) return ReturnCancelOutcome(*shortage);
  return ReturnCancelOutcome(std::move(check));
}

}  // namespace mirel

/*
 * Decides whether a stored order may be edited and gathers the rows the edit needs along the way.
 * The stored order is loaded first because the later steps compare against it; customers, booked
 * money, the shop and the order's state follow. Each step hands its failure back at once, so the
 * first refusal is the answer and the fields of edit that later steps fill stay empty. The refund
 * and payment time rules work on the stored order and the body alone, without the database.
 */
#include "modules/sell_order/update_refusals.hpp"

#include <fmt/format.h>

#include <vector>

#include "modules/orders/lines.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/sell_order/order_delete.hpp"
#include "modules/orders/meta_info.hpp"
#include "modules/sell_order/order_preparation.hpp"
#include "modules/orders/order_records.hpp"
#include "modules/sell_order/pay_lookups.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// A missing outer object reads as false, so orders without extraInfo or metaInfo pass the checks
// built on this.
bool truthy_in(const Json& record, std::string_view object_key, std::string_view key) {
  const Json* object = member_of(record, object_key);
  return object != nullptr && truthy_field(*object, key);
}

// The new customer, and the old one when the edit moves the order away from
// it: both must still be active.
Status check_customers(DbConn& conn, const Session& session, SellOrderEdit& edit) {
  auto contact = find_contact_by_id(conn, session.shopId, edit.contactId, true);
  if (!contact) return fail(contact.error());
  // Two levels are tested: the result carries a store error, the optional inside it a customer
  // that wasn't found.
  if (!*contact) return fail_code("NOT_EXIST_CUSTOMER");
  edit.contact = std::move(**contact);
  const std::string stored_contact = read_string_field(edit.stored, "contactId");
  // With the customer unchanged there is no second lookup, and stored keeps the Contact it was
  // loaded with.
  if (stored_contact == edit.contactId) return {};
  auto old_contact = find_contact_by_id(conn, session.shopId, stored_contact, true);
  if (!old_contact) return fail(old_contact.error());
  if (!*old_contact) return fail_code("NOT_EXIST_CUSTOMER");
  // The event later sends stored as oldOrder, so the old customer's row in it is the one just
  // read.
  edit.stored["Contact"] = std::move(**old_contact);
  return {};
}

// Money already booked against the order in ways an edit cannot follow.
Status check_booked_money(const Json& stored) {
  if (has_live_retained_change(stored)) {
    return fail(make_invalid_data_error(
        "Đơn có tiền thừa giữ vào công nợ không được sửa hoặc xóa giao dịch riêng. Vui lòng hủy đơn để xử lý toàn "
        "bộ khoản thu."));
  }
  if (has_active_pos_debt_offset(stored)) {
    return fail(make_invalid_data_error("Đơn có cấn trừ công nợ không được sửa. Vui lòng hủy đơn và tạo lại."));
  }
  const Json* extra = member_of(stored, "extraInfo");
  if (extra != nullptr && number_field(*extra, "moneyFromDebt") > 0) {
    return fail_code("CAN_NOT_UPDATE_WHEN_EXIST_PAYBOOK_HISTORY");
  }
  return {};
}

// The checks that follow the shop's settings and the order's own state.
Status check_order_state(DbConn& conn, const Session& session, SellOrderEdit& edit) {
  const Json* settings = member_of(edit.shop, "saleSettings");
  // A shop without saleSettings counts as not locking received orders.
  const bool received_locked = settings != nullptr && truthy_field(*settings, "disableEditReceivedOrder");
  if (auto editable = check_order_editable(edit.stored, received_locked); !editable) return editable;
  // Must come before the comparison below: it sets the body's kindOfOrder from the lines, and that
  // value is compared with the stored kind.
  set_order_kind_and_meta_info(session.shopId, edit.body, edit.lines);
  if (!compare_loose_values(member_of(edit.stored, "kindOfOrder"), member_of(edit.body, "kindOfOrder"))) {
    return fail(make_invalid_data_error("Không được đổi loại đơn hàng sau khi đã tạo"));
  }
  if (auto refund = check_refund_rule(edit.stored, edit.body); !refund) return refund;
  auto debt = find_order_debt_entry(conn, session.shopId, edit.orderId);
  if (!debt) return fail(debt.error());
  // No debt entry, or one with nothing paid yet, lets the edit go on; any amount paid blocks it.
  if (*debt && number_field(**debt, "paid") > 0) return fail_code("CAN_NOT_UPDATE_WHEN_EXIST_PAYBOOK_HISTORY");
  // The recall flag blocks completed orders; in another status the order passes even with the flag
  // set.
  if (edit.storedStatus == kOrderCompleted && truthy_in(edit.stored, "extraInfo", "needRecallInfo")) {
    return fail_code("CAN_NOT_UPDATE_RECALL_ORDER");
  }
  if (auto time = check_payment_time_rule(edit.stored, edit.body); !time) return time;
  if (truthy_in(edit.stored, "metaInfo", "hasTreatment")) return fail_code("CAN_NOT_UPDATE_TREATMENT_ORDER");
  return {};
}

}  // namespace

Status load_and_check_sell_order_edit(DbConn& conn, const Session& session, SellOrderEdit& edit) {
  auto stored = load_sell_order_detail(conn, session.shopId, edit.orderId);
  if (!stored) return fail(stored.error());
  if (!*stored) return fail_code("NOT_EXIST_ORDER");
  edit.stored = std::move(**stored);
  // Set before the checks because check_order_state reads storedStatus; the stored kind and status
  // are also stamped on the rewritten lines later.
  edit.storedStatus = integer_field(edit.stored, "statusOfOrder");
  edit.storedKind = integer_field(edit.stored, "kindOfOrder");
  // Comes before the customer lookups, so an imported order gets this message even when its
  // customer is gone.
  if (is_imported_from_excel(edit.stored)) {
    return fail(make_invalid_data_error(
        "Đơn nhập từ Excel chỉ dùng để lưu lịch sử bán hàng (không trừ kho, không ghi sổ quỹ) nên không thể sửa "
        "hoặc trả hàng. Có thể hủy đơn rồi nhập lại."));
  }
  if (auto customers = check_customers(conn, session, edit); !customers) return customers;
  if (auto money = check_booked_money(edit.stored); !money) return money;
  // Loaded just ahead of check_order_state, which takes the lock on received orders from this
  // row's settings.
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  edit.shop = std::move(*shop);
  return check_order_state(conn, session, edit);
}

Status check_refund_rule(const Json& stored, const Json& body) {
  const double paid = number_field(stored, "moneyPay");
  const double total = number_field(body, "netAmount");
  // A total equal to or above the paid amount leaves nothing to give back, so refundData isn't
  // looked at.
  if (!(paid > total)) return {};
  const Json* refund_data = member_of(body, "refundData");
  if (refund_data == nullptr) {
    return fail(make_invalid_data_error(fmt::format(
        "Tổng tiền đơn mới ({}đ) nhỏ hơn số đã thanh toán ({}đ). Vui lòng nhập thông tin hoàn tiền cho khách.",
        money_text(total), money_text(paid))));
  }
  const double refund = number_field_in(refund_data, "moneyPay");
  // Paid 100 and new total 80 make 20 due. A refund of 25 is refused, 20 passes once typeOfMoneyId
  // is set, and 0 passes without one, but refundData itself must be there.
  const double due = paid - total;
  if (refund > due) {
    return fail(make_invalid_data_error(fmt::format("Số tiền hoàn cho khách ({}đ) vượt quá số cần hoàn ({}đ)",
                                                    money_text(refund), money_text(due))));
  }
  if (refund > 0 && !truthy_field(*refund_data, "typeOfMoneyId")) {
    return fail(make_invalid_data_error("Có hoàn tiền cho khách nhưng chưa chọn loại tiền hoàn"));
  }
  return {};
}

Status check_payment_time_rule(const Json& stored, const Json& body) {
  const std::int64_t new_time = instant_field(body, "time").value_or(0);
  // A body without a readable time gives 0 and so never counts as later than the stored time;
  // moving an order earlier or leaving its time alone passes here too.
  if (new_time <= instant_field(stored, "time").value_or(0)) return {};
  const std::vector<Json> pays = read_object_list(member_of(stored, "OrderPays"));
  // One payment before the new time is accepted, two are not. With payments at 9:00 and 10:00,
  // moving an order from 8:00 to 9:30 passes, while 10:30 is refused.
  if (count_pays_before(pays, new_time) > 1) return fail_code("CAN_NOT_UPDATE_WHEN_TIME_GREAT_THAN_TIME_PAY");
  return {};
}

}  // namespace mirel

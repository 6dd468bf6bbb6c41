/*
 * Deletes the newest payment of an order and reverses what it booked. check_deletion gathers the
 * payment, its order, the debt entry and the contact into one Deletion and makes its refusals
 * before either road begins to write. The road then depends on Deletion::paidBy: if the newest
 * pay-book payment of the debt is exactly this payment, cancelling that one undoes it; otherwise
 * delete_on_order takes the row, the total and the cash entry back and lets the debt grow or come
 * into being. What differs between order kinds sits in the kPayKinds table, and both phases read
 * it through Deletion::kind.
 */
#include "modules/sell_order/order_pay_delete.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modules/events/import_export.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/orders/store.hpp"
#include "modules/money/order_books.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/order_pays.hpp"
#include "modules/sell_order/pay_lookups.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

constexpr std::array<FieldRule, 1> kDeleteOrderPayBody = {{{"orderPayId", FieldKind::Text, true, false}}};

// What one kind of order allows and books.
struct PayKind {
  // Compared with the payment's referName and used again as the kind under which totals, cash
  // entries and debts are recorded.
  std::string_view kind;
  bool import;                          // an ImportOrders row (status), else SellOrders (statusOfOrder)
  std::array<std::int64_t, 3> allowed;  // states that allow a deletion (0: none)
  std::string_view state_message;
  std::string_view note;   // "{}": the order code (warehouseCode of an import)
  std::int64_t debt_type;  // of a new debt entry
};

// The debt type says who owes after a deletion: on a sale or a returned import the contact owes
// the shop, on a customer return or an import the shop owes the contact. A new kind needs a row
// here and a look at the buyer and seller flags further down.
const PayKind kPayKinds[] = {
    {kReferSellOrder,
     false,
     {kOrderConfirmed, kOrderDelivering, kOrderCompleted},
     "Chỉ xóa được thanh toán khi đơn bán ở trạng thái Chờ hàng / Đang giao / Đã nhận",
     "Ghi nợ cho đơn {}",
     kContactOwesShop},
    {kReferReturnOrder,
     false,
     {kOrderReturned, 0, 0},
     "Chỉ xóa được thanh toán khi đơn trả hàng ở trạng thái Đã trả",
     "Ghi nợ cho đơn trả hàng {}",
     kShopOwesContact},
    {kReferImportOrder,
     true,
     {kImportReceived, kImportOrdered, 0},
     "Chỉ xóa được thanh toán khi đơn nhập hàng ở trạng thái Đang xử lý / Hoàn thành",
     "Ghi nợ cho đơn nhập hàng {}",
     kShopOwesContact},
    {kReferReturnImport,
     true,
     {kReturnImportStatus, 0, 0},
     "Chỉ xóa được thanh toán khi đơn trả hàng nhập ở trạng thái Đã trả",
     "Ghi nợ trả hàng nhập {}",
     kContactOwesShop},
};

// The pointer leads into the constant table, so it stays valid when a Deletion is moved or
// returned; null means the kind has no row.
const PayKind* find_kind(std::string_view kind) {
  for (const PayKind& k : kPayKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

std::int64_t order_state(const PayKind& kind, const Json& order) {
  return integer_field(order, kind.import ? "status" : "statusOfOrder");
}

// Everything the checks established, for the road that follows.
struct Deletion {
  std::string payId;
  // Taken once when the checks begin; it becomes the time of a debt entry created later.
  std::string now;
  Json pay;
  const PayKind* kind = nullptr;
  Json order;
  // Read before the deletion, so it still contains the payment being deleted.
  std::vector<Json> pays;      // the order's payments by time, then insertion
  std::optional<Json> debt;    // the order's live debt entry
  // Decides the road: set, the deletion goes through the pay book; empty, it works directly on the
  // order.
  std::optional<Json> paidBy;  // the pay-book payment that made this payment
  Json contact;
  double amount = 0;
};

// The order of the payment, checked against the kind's states.
Status load_order(DbConn& conn, const Session& session, Deletion& d) {
  // Expects d.pay and d.kind to be set, and fills d.order only once the state is accepted.
  const std::string order_id = read_string_field(d.pay, "orderId");
  std::optional<Json> order;
  if (d.kind->import) {
    auto found = load_import_order_for_payment(conn, session.shopId, order_id);
    if (!found) return fail(found.error());
    order = std::move(*found);
  } else {
    auto found = find_sell_order_by_id(conn, session.shopId, order_id);
    if (!found) return fail(found.error());
    order = std::move(*found);
    // Sales and returns come from the same lookup. A row that is no return is dropped here, so it
    // ends in the same NOT_EXIST_ORDER as a missing one.
    if (order && d.kind->kind == kReferReturnOrder && integer_field(*order, "kindOfOrder") != kOrderKindReturn)
      order.reset();
  }
  if (!order) return fail_code("NOT_EXIST_ORDER");
  const std::int64_t state = order_state(*d.kind, *order);
  // The test for 0 comes first because 0 also fills the unused slots of allowed: for a return the
  // list is {kOrderReturned, 0, 0}, and an order whose state reads as 0 would otherwise be found
  // in it.
  if (state == 0 || std::find(d.kind->allowed.begin(), d.kind->allowed.end(), state) == d.kind->allowed.end())
    return fail(make_invalid_data_error(std::string(d.kind->state_message)));
  d.order = std::move(*order);
  return {};
}

// The newest pay-book payment of the order's debt when it is exactly this
// order payment; the refusals when a newer payment stands in the way.
Result<std::optional<Json>> find_paying_pay_book(DbConn& conn, const Session& session, const Deletion& d, bool offset) {
  // Dereferences the debt entry, so the caller has to make sure there is one.
  const Json& debt = *d.debt;
  const std::string debt_id = read_string_field(debt, "payBookId");
  auto payments = find_payments_of_pay_book(conn, debt_id, session.shopId, read_string_field(debt, "contactId"));
  if (!payments) return fail(payments.error());
  // Nothing has been paid on the debt through the pay book, so the payment can be taken back
  // directly on the order.
  if (payments->empty()) return std::optional<Json>();
  const Json& last = payments->back();
  const std::int64_t type = integer_field(last, "type");
  const bool clearing = type == kSellerOffset || type == kBuyerOffset;
  const std::vector<std::string> paid_for = read_string_list(member_of(last, "payForIds"));
  // All conditions must hold, because cancelling the pay-book payment reverses the whole of it. A
  // pay-book payment of 500 that covers two debts does not match an order payment of 500: its
  // payForIds has two entries, and cancelling it would reopen the other debt too.
  if (number_field(last, "amount") == d.amount && paid_for.size() == 1 && paid_for.front() == debt_id && !clearing &&
      same_instant(field_or_null(last, "time"), field_or_null(d.pay, "time")))
    return std::optional<Json>(last);
  // An offset at the end gets its own explanation only when the order itself carries an active
  // offset; otherwise it is refused like any other later payment.
  if (clearing && offset)
    return fail(make_invalid_data_error(
        "Khoản tiền này phát sinh cùng lúc với cấn trừ công nợ nên không xóa riêng được. Vui lòng hủy đơn để hoàn "
        "lại toàn bộ giao dịch."));
  // The newest payment on the debt is a different one, for instance 50 when this payment was 200.
  // Growing the debt beneath it would leave that payment resting on changed figures.
  return fail_code("DELETE_YOUNG_PAYMENT");
}

Status check_payment_and_order(DbConn& conn, const Session& session, Deletion& d) {
  // The shop is part of the search, so the id of another shop's payment is answered as not
  // existing.
  auto pay = select_first_row(conn, "OrderPays", {F::Eq("orderPayId", d.payId), F::Eq("shopId", session.shopId)});
  if (!pay) return fail(pay.error());
  if (!*pay) return fail(make_invalid_data_error("Giao dịch thanh toán không tồn tại"));
  d.pay = std::move(**pay);
  // Any non-null originAmount blocks the deletion, zero included.
  if (!field_or_null(d.pay, "originAmount").is_null()) return fail_code("CAN_NOT_DELETE_PAYMENT_HAS_REFUND");
  d.kind = find_kind(read_string_field(d.pay, "referName"));
  if (d.kind == nullptr) return fail_message("FORBIDDEN", "Loại đơn không hợp lệ để xóa thanh toán");
  if (auto loaded = load_order(conn, session, d); !loaded) return loaded;
  // extraInfo may be absent or something other than an object; both count as no retained change.
  const Json* extra = member_of(d.order, "extraInfo");
  if (extra != nullptr && extra->is_object() && truthy_field(*extra, "retainedChange"))
    return fail(make_invalid_data_error(
        "Đơn có tiền thừa giữ vào công nợ không được sửa hoặc xóa giao dịch riêng. Vui lòng hủy đơn để xử lý toàn "
        "bộ khoản thu."));
  return {};
}

// Fills the Deletion step by step, each step relying on the earlier ones: the kind comes from the
// payment, the order from the kind, and the pay-book search needs the amount and the debt.
Result<Deletion> check_deletion(DbConn& conn, const Session& session, const Json& body) {
  Deletion d;
  d.payId = read_string_field(body, "orderPayId");
  d.now = format_now_iso();
  if (auto checked = check_payment_and_order(conn, session, d); !checked) return fail(checked.error());
  const bool offset = has_active_pos_debt_offset(d.order);
  const std::string order_id = read_string_field(d.pay, "orderId");
  auto pays = select_order_pays_by_time(conn, order_id);
  if (!pays) return fail(pays.error());
  // Compared by id with the last payment in time order; for payments at the same time, the one
  // inserted last counts as the newest.
  if (pays->empty() || read_string_field(pays->back(), "orderPayId") != d.payId)
    return fail(make_invalid_data_error(
        "Chỉ có thể xóa giao dịch thanh toán mới nhất của đơn. Giao dịch này không phải mới nhất."));
  d.pays = std::move(*pays);
  // Has to be set before find_paying_pay_book, which compares it with the amount of the pay-book
  // payment.
  d.amount = number_field(d.pay, "amount");
  auto debt = find_order_debt_entry(conn, session.shopId, order_id);
  if (!debt) return fail(debt.error());
  d.debt = std::move(*debt);
  if (d.debt) {
    auto paid_by = find_paying_pay_book(conn, session, d, offset);
    if (!paid_by) return fail(paid_by.error());
    d.paidBy = std::move(*paid_by);
  }
  // An order with an active offset can only go through the pay book. This catches both ways of
  // having no match, no debt entry at all and a debt without payments, before delete_on_order
  // could be chosen.
  if (offset && !d.paidBy)
    return fail(make_invalid_data_error(
        "Khoản nợ của đơn có cấn trừ công nợ đã thay đổi nên không xóa được thanh toán này. Vui lòng đối soát sổ "
        "nợ của khách trước."));
  auto contact = find_contact_by_id(conn, session.shopId, read_string_field(d.order, "contactId"), true);
  if (!contact) return fail(contact.error());
  if (!*contact) return fail_code("NOT_EXIST_CUSTOMER");
  d.contact = std::move(**contact);
  return d;
}

// ---- through the pay book ----

// ---- directly on the order ----

// Deletes the payment's cash-book entry (the first of the order, kind and,
// when given, time) and moves its money back out of the source. A movement
// refused for its source or amount is logged and passed over: the entry is
// gone either way. Any other failure is returned.
Status delete_payment_cash_book(DbConn& conn, std::string_view employee_id, std::string_view order_id,
                                std::string_view kind, std::string_view shop_id, const Json* time) {
  std::vector<StoreFilter> filters = {F::Eq("shopId", std::string(shop_id)),
                                      F::Eq("referFromId", std::string(order_id)),
                                      F::Eq("referFromName", std::string(kind))};
  // Without a time the filter is left out and the first entry of the order and kind is taken,
  // whichever payment it belongs to.
  if (time != nullptr) filters.push_back(F::Eq("time", *time));
  auto entry = select_first_row(conn, "CashBooks", std::move(filters));
  if (!entry) return fail(entry.error());
  // No cash-book entry means there is nothing to take back, which counts as success.
  if (!*entry) return {};
  const std::string cash_id = read_string_field(**entry, "cashBookId");
  if (auto removed = delete_document_cash_books(conn, shop_id, {**entry}); !removed) return removed;
  // Worked out from the entry still held in memory, so it does not matter that the row has just
  // been deleted.
  const MoneySourceMovement back = cash_book_reversal_amount(**entry);
  auto moved = record_money_source_movements(conn, shop_id, employee_id, {&back, 1}, kCancelPayData);
  // Success and every failure other than INVALID_DATA leave here; only that one code goes on to
  // the log line and is then treated as success.
  if (moved || moved.error().code() != "INVALID_DATA") return moved;
  std::fputs(
      fmt::format("\tXóa thanh toán {}: bỏ qua nguồn tiền của phiếu {}: {}\n", order_id, cash_id, moved.error().text())
          .c_str(),
      stderr);
  return {};
}

// A debt entry for what the order owes again once a payment of a fully paid,
// completed order is gone, with the shop's debt counters.
Status create_order_debt(DbConn& conn, const Session& session, const Deletion& d) {
  const PayKind& kind = *d.kind;
  // Only sales and imports have a completed state here. For the two kinds of return this is false,
  // so they get a new debt only for a payment made at completion.
  const bool completed = kind.kind == kReferSellOrder     ? order_state(kind, d.order) == kOrderCompleted
                         : kind.kind == kReferImportOrder ? order_state(kind, d.order) == kImportReceived
                                                         : false;
  const std::int64_t pay_type = integer_field(d.pay, "payType");
  const double net = number_field(d.order, "netAmount");
  const double paid = number_field(d.order, "moneyPay");
  // d.order was read before the total was lowered, so paid still includes this payment. With net
  // 500, paid 500 and amount 200 the order owes 200 again; had 550 been paid, it would owe 150.
  // The inner limits keep negative figures from inflating the result.
  const double left = std::max(0.0, net - std::max(0.0, paid - std::max(0.0, d.amount)));
  // A payment made after completion does not qualify: it would have been made against a debt
  // entry, whereas these two kinds left a fully paid order without one.
  const bool owes_again = (pay_type == kPayBeforeCompletion && completed) || pay_type == kPayAtCompletion;
  // If something was still open before the deletion, say 400 paid of 500, no entry is created
  // here. Writing the last test as !(left > 0) also stops a NaN.
  if (!owes_again || net - paid > 0 || !(left > 0)) return {};
  const std::string code = kind.import ? read_string_field(d.order, "warehouseCode") : pick_order_code(d.order);
  // Nothing is paid on the new entry yet, so amount and remain start out equal. The note's pattern
  // comes from the table at run time, hence fmt::runtime.
  Json record = {{"amount", make_json_number(left)},
                 {"remain", make_json_number(left)},
                 {"paid", 0},
                 {"type", kind.debt_type},
                 {"time", d.now},
                 {"referFromId", read_string_field(d.pay, "orderId")},
                 {"referFromName", std::string(kind.kind)},
                 {"contactId", read_string_field(d.order, "contactId")},
                 {"note", fmt::format(fmt::runtime(kind.note), code)}};
  auto entry = insert_pay_book(conn, std::move(record), d.contact, session.shopId, session.ownerId);
  if (!entry) return fail(entry.error());
  const bool buyer = kind.kind == kReferSellOrder;
  const bool seller = kind.kind == kReferReturnOrder || kind.kind == kReferImportOrder;
  const double buyer_count = buyer ? 1 : 0;
  const double seller_count = seller ? 1 : 0;
  // A new entry changes the number of debts as well as their sum, so the counts go along with 1 on
  // the side concerned and 0 on the other.
  if (auto counted = update_shop_fields(conn, session.shopId,
                                        {{"debtFromBuyer", buyer ? left : 0},
                                         {"debtFromSeller", seller ? left : 0},
                                         {"noDebtFromSeller", seller_count},
                                         {"noDebtFromBuyer", buyer_count},
                                         {"totalNoDebtFromBuyer", buyer_count},
                                         {"totalNoDebtFromSeller", seller_count}});
      !counted)
    return counted;
  return refresh_contact_debt_after_payment(conn, *entry);
}

// The order's debt entry grows by the payment's amount.
Status raise_order_debt(DbConn& conn, const Session& session, const Deletion& d) {
  // The grown entry is returned, and the refresh below works on that one, because d.debt still
  // holds the old figures.
  auto debt = grow_document_debt(conn, *d.debt, d.contact, d.amount);
  if (!debt) return fail(debt.error());
  if (auto refreshed = refresh_contact_debt_after_payment(conn, *debt); !refreshed) return refreshed;
  const bool buyer = d.kind->kind == kReferSellOrder;
  const bool seller = d.kind->kind == kReferReturnOrder || d.kind->kind == kReferImportOrder;
  // Only the sums change: the debt entry already existed, so the counters of debts stay out of
  // this call.
  return update_shop_fields(conn, session.shopId,
                            {{"debtFromBuyer", buyer ? d.amount : 0}, {"debtFromSeller", seller ? d.amount : 0}});
}

// Takes the payment back piece by piece: its row, the order's total, the order's money types, the
// cash entry, and last the debt. Each failure ends it at once and leaves the undoing to a rollback
// by the caller.
Status delete_on_order(DbConn& conn, const Session& session, const Deletion& d) {
  const std::string order_id = read_string_field(d.pay, "orderId");
  const std::string_view kind = d.kind->kind;
  if (auto removed = delete_pay_row(conn, d.payId); !removed) return removed;
  // The same call that books a payment, with the sign turned: 200 deleted from a moneyPay of 500
  // leaves 300.
  if (auto lowered = add_order_money_pay(conn, kind, order_id, -d.amount); !lowered) return lowered;
  // Rebuilt from the payments that remain rather than by removing one type, since another payment
  // may have used the same type of money; the id leaves the deleted one out of the list read
  // earlier.
  if (auto types = set_order_money_types(conn, order_id, kind, other_pay_money_types(d.pays, d.payId)); !types)
    return types;
  if (auto cash =
          delete_payment_cash_book(conn, session.ownerId, order_id, kind, session.shopId, member_of(d.pay, "time"));
      !cash)
    return cash;
  // Only one of the two runs: an existing debt entry is raised, and a second one beside it is not
  // created.
  return d.debt ? raise_order_debt(conn, session, d) : create_order_debt(conn, session, d);
}

}  // namespace

const std::span<const FieldRule> kDeleteOrderPayRules = kDeleteOrderPayBody;

Result<Json> delete_order_pay(DbConn& conn, const Session& session, const Json& body,
                              std::span<const EventListener> listeners) {
  auto d = check_deletion(conn, session, body);
  if (!d) return fail(d.error());
  // Listeners are handed only to the pay-book road; the direct road does its bookings itself and
  // emits no event from here.
  Status done =
      d->paidBy ? cancel_pay_book_payment(conn, session, *d->paidBy, listeners) : delete_on_order(conn, session, *d);
  if (!done) return fail(done.error());
  return Json::object();
}

}  // namespace mirel

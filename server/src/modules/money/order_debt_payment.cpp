/*
 * Books money paid on an order that already carries a debt, as one PayBooks row plus a change to
 * that debt. Two event steps collect the contact, the order code and the amounts from the payload
 * and end in write_order_debt_payment, which settles the debt first and inserts the payment row
 * second. The steps differ in where the debt comes from: an order payment brings it in the
 * payload, while a rental's cash-back looks it up. The row's payForIds and mapAmount tie the
 * payment to the debt it paid.
 */
#include "modules/money/order_debt_payment.hpp"

#include <fmt/format.h>

#include <string>

#include "modules/money/order_books.hpp"
#include "modules/money/contact_lookup.hpp"
#include "modules/money/display_text.hpp"
#include "modules/money/document_debts.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/paybook.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// What payment_kind decides for the stored row. The kind member views a kRefer constant, not the
// caller's refer_from_name, while note owns its text.
struct PaymentKind {
  std::int64_t type;
  std::string_view kind;
  std::string note;
};

// Picks direction, document name and note by comparing refer_from_name in turn. The last return
// has no test, so a new document kind needs its own branch above it, or it is booked as a returned
// rental deposit.
PaymentKind payment_kind(std::string_view refer_from_name, bool partial, std::string_view code) {
  if (refer_from_name == kReferSellOrder)
    return {kContactPaysShop, kReferSellOrder,
            partial ? fmt::format("Trả nợ 1 phần cho đơn {}", code) : fmt::format("Trả hết nợ cho đơn {}", code)};
  if (refer_from_name == kReferImportOrder)
    return {kShopPaysContact, kReferImportOrder,
            partial ? fmt::format("Trả nợ 1 phần cho đơn nhập hàng {}", code)
                    : fmt::format("Trả hết nợ cho đơn nhập hàng {}", code)};
  if (refer_from_name == kReferReturnOrder)
    return {kShopPaysContact, kReferReturnOrder,
            partial ? fmt::format("Trả nợ 1 phần cho đơn trả hàng {}", code)
                    : fmt::format("Trả hết nợ cho đơn trả hàng {}", code)};
  return {
      kShopPaysContact, kReferRentOrder,
      partial ? fmt::format("Hoàn tiền cọc 1 phần cho đơn {}", code) : fmt::format("Hoàn tiền cọc cho đơn {}", code)};
}

// Moves the debt's paid and remain by the rounded amount, or refuses it.
Status pay_debt(DbConn& conn, const Json& debt, double rounded) {
  const Json& remain = field_or_null(debt, "remain");
  // Both sides are compared at six decimals, so floating-point residue does not refuse a full
  // payment: a remain of 0.30000000000000004 and a payment of 0.3 both become 0.3 and pass, while
  // 0.31 is refused.
  if (rounded < 0 || rounded > round6(read_json_f64(remain))) {
    write_money_log_line(fmt::format("assertPaymentAmount AMOUNT_INVALID {} {} amount {} remain {}",
                                     text_member(debt, "shopId"), text_member(debt, "contactId"),
                                     rounded, dump_json(remain)));
    return fail_code("AMOUNT_INVALID");
  }
  // Only the success of the share payment matters here; its value is dropped.
  auto paid = pay_debt_share(conn, field_or_null(debt, "payBookId"), debt, rounded);
  if (!paid) return fail(paid.error());
  return {};
}

}  // namespace

Status write_order_debt_payment(DbConn& conn, std::string_view refer_from_name, const Json& contact,
                                std::string_view employee_id, std::string_view shop_id, const Json& time,
                                const Json& refer_from_id, const Json& type_of_money_id, double amount,
                                double amount_needed, std::string_view code, const Json& debt) {
  if (!debt.is_object()) return {};
  // The note is partial when less than the needed sum is paid: 40 of 100 gives the partial text,
  // 100 of 100 the full one.
  const PaymentKind kind = payment_kind(refer_from_name, amount < amount_needed, code);
  Json body = Json::object();
  body["note"] = kind.note;
  // The row keeps the amount unrounded; only the debt is moved by the rounded figure.
  body["amount"] = make_json_number(amount);
  body["time"] = time;
  body["referFromId"] = refer_from_id;
  body["referFromName"] = std::string(kind.kind);
  body["type"] = kind.type;
  body["employeeId"] = std::string(employee_id);
  body["contactId"] = field_or_null(contact, "contactId");
  body["shopId"] = std::string(shop_id);
  body["typeOfMoneyId"] = type_of_money_id;
  // Runs before the insert, so a refused amount returns while no payment row exists yet.
  if (auto st = pay_debt(conn, debt, round6(read_json_f64(body["amount"]))); !st) return st;
  // Needs note and amount already in the body, since both are part of the searchable text along
  // with the contact's name and phone.
  body["textSearch"] = search_text_of_values(
      {field_or_null(contact, "fullName"), field_or_null(contact, "phone"), body["note"], body["amount"]});
  // Replaces the contact set above with the debt's own. cancel_pay_book_payment finds the debts of
  // a payment by the payment's contactId, so the two rows must carry the same one.
  body["contactId"] = field_or_null(debt, "contactId");
  // The debt is named twice: in payForIds, and as the key of its share in mapAmount. Paying 40 on
  // debt "D1" stores ["D1"] and {"D1": 40}, the pair a later cancellation reads to give the share
  // back.
  const Json& debt_id = field_or_null(debt, "payBookId");
  body["payForIds"] = Json::array({debt_id});
  body["mapAmount"] =
      Json::object({{debt_id.is_string() ? debt_id.get<std::string>() : std::string(), body["amount"]}});
  body["time"] = normalize_time_or_keep(body["time"]);
  auto stored = insert_row(conn, "PayBooks", body);
  if (!stored) return fail(stored.error());
  process_debt_amount(conn, *stored);
  return {};
}

Status on_pay_order_pay_book(DbConn& conn, const Session& session, const Json& payload) {
  // With this flag set in contextData the step succeeds and writes nothing.
  if (truthy_field(field_or_null(payload, "contextData"), "retainedChangeHandled")) return {};
  const Json& name = field_or_null(payload, "orderName");
  if (!name.is_string()) return {};
  const std::string& kind = name.get_ref<const std::string&>();
  const Json& order = field_or_null(payload, "order");
  // A sale counts only once completed and an import order only once received, whereas a return
  // counts in every status. Other orders end here with success and no entry.
  const bool paid_on_debt = (kind == kReferImportOrder && integer_field(order, "status") == kImportReceived) ||
                            kind == kReferReturnOrder ||
                            (kind == kReferSellOrder && integer_field(order, "statusOfOrder") == kOrderCompleted);
  if (!paid_on_debt) return {};
  auto contact = contact_or_lookup(conn, field_or_null(payload, "customer"), field_or_null(order, "contactId"));
  if (!contact) return fail(contact.error());
  // Import orders are named in the note by their warehouseCode, the other kinds by the shared
  // order code.
  const std::string code = kind == kReferImportOrder ? value_to_display_text(field_or_null(order, "warehouseCode"))
                                                    : order_code_for_pay_book(order);
  return write_order_debt_payment(conn, kind, *contact, text_member_or(payload, "employeeId", session.ownerId),
                                  session.shopId, field_or_null(payload, "time"), field_or_null(order, "orderId"),
                                  field_or_null(payload, "typeOfMoneyId"), number_field(payload, "moneyPay"),
                                  number_field(payload, "moneyNeedPay"), code, field_or_null(payload, "payBook"));
}

Status on_cashback_pay_book(DbConn& conn, const Session& session, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  auto contact = contact_or_lookup(conn, field_or_null(payload, "customer"), field_or_null(order, "contactId"));
  if (!contact) return fail(contact.error());
  // The contact found above is part of the search, so the debt must belong to the same document,
  // contact and shop.
  auto debt = find_document_pay_books(conn, field_or_null(order, "orderId"), kReferRentOrder,
                                      field_or_null(*contact, "contactId"), session.shopId, true);
  if (!debt) return fail(debt.error());
  // A rental without such a debt has nothing to pay, which is success and not an error.
  if (!*debt) return {};
  return write_order_debt_payment(conn, kReferRentOrder, *contact, text_member_or(payload, "employeeId", session.ownerId),
                                  session.shopId, field_or_null(payload, "time"), field_or_null(order, "orderId"),
                                  field_or_null(payload, "typeOfMoneyId"), number_field(payload, "moneyPay"),
                                  number_field(payload, "moneyNeedPay"), order_code_for_pay_book(order), **debt);
}

namespace {

// Pairs each event with its handler under the same step name. Neither handler takes a
// PayBookChanges, hence the payload-only wrapper.
constexpr MoneyStep kOrderDebtPaymentSteps[] = {
    {kPayOrder, kPayBookStep, payload_only_step<on_pay_order_pay_book>},
    {kCashbackCreate, kPayBookStep, payload_only_step<on_cashback_pay_book>},
};

}  // namespace

// The span views a constant with static storage, so callers may keep it.
std::span<const MoneyStep> order_debt_payment_steps() { return kOrderDebtPaymentSteps; }

}  // namespace mirel

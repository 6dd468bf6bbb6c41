/*
 * Writes the cash book entry for money that moves when a rent order is created, picked up,
 * completed or cancelled. Each handler takes its amount from the event's payload and writes no
 * entry when it is zero; otherwise it fills a RentEntry and passes it to write_rent_entry. That
 * function loads the shop, writes the row and then applies it to the money sources. The table at
 * the end ties each handler to its action. Cancellation also removes the cash entries of debts
 * that were deleted.
 */
#include "modules/money/rent_cash.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "modules/money/book_shop.hpp"
#include "modules/money/cash_book_sources.hpp"
#include "modules/money/cashbook.hpp"
#include "modules/money/contact_lookup.hpp"
#include "modules/money/display_text.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/paybook_cash.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

Result<Json> write_rent_order_cash_book(DbConn& conn, const Json& shop, const Json& order, const Json& time,
                                        double amount, std::int64_t type, std::string_view note,
                                        std::string_view category, const Json& type_of_money_id,
                                        std::string_view employee_id) {
  // The contact and the reference come from the order itself; referFromId and referFromName
  // together tie the cash row back to it.
  const CashBookDraft draft{.note = std::string(note),
                            .contactId = field_or_null(order, "contactId"),
                            .time = time,
                            .typeOfMoneyId = type_of_money_id,
                            .classifyId = std::string(category),
                            .referFromId = field_or_null(order, "orderId"),
                            .referFromName = std::string(kReferRentOrder),
                            .amount = amount,
                            .type = type};
  return write_cash_book(conn, shop, draft, employee_id);
}

namespace {

// One rent entry: its amount, kind and texts; written with the order's
// employee and followed by the source move of `action`.
struct RentEntry {
  double amount = 0;
  // Money coming in is the default, so only the handlers that give money back set a type.
  std::int64_t type = kCashReceipt;
  std::string note = {};
  std::string_view category = {};
  Json time = {};
  Json source = {};
};

Status write_rent_entry(DbConn& conn, const Session& session, const Json& order, const RentEntry& entry,
                        std::string_view action) {
  auto shop = load_book_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  // The entry is credited to the order's employee, not to whoever triggered the event; the shop's
  // owner stands in when the order names none.
  const std::string employee = text_member_or(order, "employeeId", session.ownerId);
  auto row = write_rent_order_cash_book(conn, *shop, order, entry.time, entry.amount, entry.type, entry.note,
                                        entry.category, entry.source, employee);
  if (!row) return fail(row.error());
  // Comes after the write because it works from the stored row; a failed write returns above and
  // leaves the sources alone.
  apply_cash_book_create_to_sources(conn, *row, session.shopId, employee, action);
  return {};
}

Result<std::string> contact_name_text(DbConn& conn, const Json& order, const Json& payload) {
  auto name = payload_contact_name(conn, order, field_or_null(payload, "customer"));
  if (!name) return fail(name.error());
  return value_to_display_text(*name);
}

// The money taken at creation: moneyCreate, else depositHoldDate, else the
// order's moneyFromCustomer (only null or missing passes on).
const Json& creation_money(const Json& order) {
  const Json& extra = field_or_null(order, "extraInfo");
  // Only null moves the search on, so a 0 is an answer. With moneyCreate 0 and depositHoldDate
  // 50000 the result is 0, and no entry is written at creation.
  for (const char* key : {"moneyCreate", "depositHoldDate"})
    if (const Json& value = field_or_null(extra, key); !value.is_null()) return value;
  return field_or_null(order, "moneyFromCustomer");
}

}  // namespace

Status write_rent_order_create_cash_books(DbConn& conn, const Session& session, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  // An order handed over at once gets no entry from this step, whatever money it carries.
  if (integer_field(order, "orderType") == kRentHandOverAtOnce) return {};
  const auto amount = number_if_readable(creation_money(order));
  // An amount that cannot be read as a number is treated like 0: no entry and no error.
  if (!amount || *amount == 0) return {};
  auto name = contact_name_text(conn, order, payload);
  if (!name) return fail(name.error());
  const Json& sources = field_or_null(field_or_null(order, "extraInfo"), "mapTypeOfMoney");
  // The source chosen for the creation money in mapTypeOfMoney goes before the order's general
  // typeOfMoneyId, which is used when the first is missing or empty.
  const Json& own_source = field_or_null(sources, "moneyCreate");
  const Json& time = field_or_null(order, "time");
  RentEntry entry{.amount = *amount,
                  .note = fmt::format("Cọc giữ ngày đơn thuê {} của {}", order_code_for_cash_book(order), *name),
                  .category = kSaleCategory,
                  .time = is_value_truthy(time) ? time : field_or_null(order, "createdAt"),
                  .source = is_value_truthy(own_source) ? own_source : field_or_null(order, "typeOfMoneyId")};
  return write_rent_entry(conn, session, order, entry, kCreateRentOrder);
}

Status write_rent_pickup_cash_book(DbConn& conn, const Session& session, const Json& payload) {
  const auto amount = number_if_readable(field_or_null(payload, "moneyPickup"));
  // A pickup without payment, or with an unreadable amount, succeeds without an entry.
  if (!amount || *amount == 0) return {};
  const Json& order = field_or_null(payload, "order");
  auto name = contact_name_text(conn, order, payload);
  if (!name) return fail(name.error());
  RentEntry entry{
      .amount = *amount,
      .note = fmt::format("Thu tiền khi khách nhận đồ thuê của đơn {} của {}", order_code_for_cash_book(order), *name),
      .category = kSaleCategory,
      .time = field_or_null(payload, "time"),
      .source = field_or_null(payload, "typeOfMoneyId")};
  return write_rent_entry(conn, session, order, entry, kProcessPickupRentOrder);
}

Status on_complete_rent_order_cash_book(DbConn& conn, const Session& session, const Json& payload) {
  const double amount = number_field(payload, "moneyComplete");
  if (amount == 0) return {};
  const Json& order = field_or_null(payload, "order");
  const std::string code = order_code_for_cash_book(order);
  // The type is left at its receipt default here; the branch for returned money below overrides
  // it.
  RentEntry entry{
      .amount = amount, .time = field_or_null(payload, "time"), .source = field_or_null(payload, "typeOfMoneyId")};
  // needReturnMoney only picks the direction; the amount is moneyComplete either way. With
  // moneyComplete 50000, a needReturnMoney of 50000 writes a payment of 50000, while 0 or a
  // missing value writes a receipt of 50000.
  if (number_field(payload, "needReturnMoney") > 0) {
    // Looked up only in this branch because the other note does not name the contact.
    auto name = contact_name_text(conn, order, payload);
    if (!name) return fail(name.error());
    entry.type = kCashPayment;
    entry.note = fmt::format("Trả lại tiền cọc đơn thuê {} của {}", code, *name);
    entry.category = kRepayCategory;
  } else {
    entry.note = fmt::format("Thu tiền khi hoàn thành đơn thuê {}", code);
    entry.category = kSaleCategory;
  }
  return write_rent_entry(conn, session, order, entry, kProcessCompleteRentOrder);
}

Status on_cancel_rent_order_cash_books(DbConn& conn, const Session& session, const Json& payload,
                                       PayBookChanges& changes) {
  const double amount = number_field(payload, "moneyCancel");
  // skipRefundOnCancel holds back the refund entry alone; the clean-up at the end still runs.
  if (amount != 0 && !truthy_field(field_or_null(payload, "contextData"), "skipRefundOnCancel")) {
    const Json& order = field_or_null(payload, "order");
    RentEntry entry{.amount = amount,
                    .type = kCashPayment,
                    .note = fmt::format("Hoàn tiền khi hủy đơn thuê {}", order_code_for_cash_book(order)),
                    .category = kRepayCategory,
                    .time = field_or_null(payload, "time"),
                    .source = field_or_null(payload, "typeOfMoneyId")};
    if (auto st = write_rent_entry(conn, session, order, entry, kProcessCancelRentOrder); !st) return st;
  }
  // Reached with or without a refund, since debts can be removed by a cancellation that returns no
  // money. Only a failed refund entry returns before it.
  return delete_removed_debts_cash_books(conn, session, changes);
}

namespace {

// payload_only_step adapts the handlers that take no PayBookChanges to the common step signature.
// The cancel handler needs the changes to find the removed debts, so it is listed directly.
constexpr MoneyStep kRentCashSteps[] = {
    {kCreateRentOrder, kCashBookStep, payload_only_step<write_rent_order_create_cash_books>},
    {kProcessPickupRentOrder, kCashBookStep, payload_only_step<write_rent_pickup_cash_book>},
    {kProcessCompleteRentOrder, kCashBookStep, payload_only_step<on_complete_rent_order_cash_book>},
    {kProcessCancelRentOrder, kCashBookStep, on_cancel_rent_order_cash_books},
};

}  // namespace

// The span views a constant table with static storage, so callers may keep it.
std::span<const MoneyStep> rent_cash_steps() { return kRentCashSteps; }

}  // namespace mirel

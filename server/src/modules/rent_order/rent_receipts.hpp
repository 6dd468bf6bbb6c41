#pragma once
// The cash-book receipts the rent routes write and remove themselves
// (referFromName "Rent_Order"), each with its move of the money source in the
// shop's balances and the acting employee's open shift. Rule of the moves: a
// source or amount the source writer refuses (INVALID_DATA) is written to
// standard error and passed over, so the receipt stands; any other error
// (a store failure, a shop without a row) is returned and the caller's
// transaction rolls the request back. Runs on the caller's connection,
// under its lock and inside its transaction; raises nothing.
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/money/order_books.hpp"
#include "store/db.hpp"

namespace mirel {

// Every rent receipt carries the built-in income category "Bán hàng".
inline constexpr std::string_view kRentIncomeClassifyId = kSalesIncomeClassifyId;

// The customer's fullName as the receipt notes show it: "undefined" without
// a row or the key, "null" for null, the scalar's text, "" for a list or an
// object.
std::string customer_display_name(const std::optional<Json>& customer);

// One move of the rule above, recorded under `action`.
Status move_rent_money_source(DbConn& conn, std::string_view shop_id, std::string_view employee_id,
                              const MoneySourceMovement& movement, std::string_view action);

// Writes the receipt (type 1, the order's contactId and id, the time, the
// amount, the note, kRentIncomeClassifyId, the source, the search text of the
// category's label, the amount and the note, the shop's id and the employee)
// and puts the amount into the source under `action`. Gives the row written.
Result<Json> insert_rent_cash_book(DbConn& conn, const Json& shop, const Json& order, const Json& time, double amount,
                                   const Json& type_of_money_id, std::string_view note, std::string_view employee_id,
                                   std::string_view action);

// The receipt of a deposit ("Cọc giữ ngày đơn thuê {code} của {name}",
// action Create_Rent_Order) or of a pickup payment ("Thu tiền khi khách nhận
// đồ thuê của đơn {code} của {name}", action Process_Pickup_Rent_Order); a
// pickup payment of 0 (or NaN) writes nothing and gives none.
Result<Json> insert_deposit_receipt(DbConn& conn, const Json& shop, const Json& order, const std::string& name,
                                    const Json& time, double amount, const Json& type_of_money_id,
                                    std::string_view employee_id);
Result<std::optional<Json>> insert_pickup_pay_receipt(DbConn& conn, const Json& shop, const Json& order,
                                                      const std::string& name, const Json& time, double amount,
                                                      const Json& type_of_money_id, std::string_view employee_id);

// Hands the order's deposit receipt (its first type-1 "Rent_Order" row of
// kRentIncomeClassifyId) to the new customer: contactId, and the note and
// search text made again with the customer's name ("null" for a null or
// missing fullName); amount, time and source stay. No receipt: nothing to do.
Status move_deposit_receipt(DbConn& conn, const Json& shop, std::string_view order_id, std::string_view contact_id,
                            const Json& full_name, const Json& stored_order);

// Deletes the receipt of one payment entry and takes its money back out of
// the source (action Cancel_Pay_Data). An entry that is no object or whose
// moneyPay is not truthy has none: nothing to do. A truthy cashBookId names
// it: it must be a "Rent_Order" row of the shop and order, else INVALID_DATA
// "Không tìm thấy phiếu thu tương ứng giao dịch cần xóa.". Otherwise exactly
// one of the order's receipts (type 1) must carry the entry's amount and
// source (loosely equal) at the entry's instant, else INVALID_DATA "Không xác
// định được phiếu thu tương ứng giao dịch cần xóa.".
Status remove_rent_payment_receipt(DbConn& conn, const Json& entry, std::string_view order_id,
                                   std::string_view shop_id, std::string_view employee_id);

// Deletes the cash-book voucher of a cashback: the first of the order's
// "Rent_Order" rows of type 2 with the amount at the instant of `time`, and
// puts its money back into the source (action Cashback_Delete). No such row:
// nothing to do.
Status remove_cashback_receipt(DbConn& conn, std::string_view employee_id, std::string_view order_id,
                               std::string_view shop_id, const Json& time, double amount);

}  // namespace mirel

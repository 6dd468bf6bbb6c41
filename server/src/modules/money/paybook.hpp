#pragma once
// The pay book (PayBooks): money debts between the shop and a contact, and
// the payments and offsets that reduce them. Row writer and the small reads
// and writes shared by the debt chain, the document debts, the order debt
// payments and the /paybook handlers. Every operation runs under the
// caller's lock and transaction and passes store errors on unchanged.
#include <optional>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/records.hpp"

namespace mirel {

// Inserts the caller's body (taken over) as a PayBooks row after setting, in
// this order: shopId, employeeId, textSearch of [contact fullName, phone,
// body note, body amount], contactName and contactPhone (copies, null when
// the contact is no object or lacks them), and `time` through
// normalize_time_or_keep when the body has it. Checks nothing and sets no
// remain, debtAmount or remindTime: callers set remain and run
// process_debt_amount. Gives the stored row (new payBookId, paid 0,
// aliveStatus 1, empty historyPay and noteImages).
Result<Json> write_pay_book(DbConn& conn, Json body, const Json& contact, std::string_view shop_id,
                            std::string_view employee_id);

// [shopId = shop, contactId = contact, aliveStatus = 1].
std::vector<StoreFilter> live_pay_book_filters(const Json& shop_id, const Json& contact_id);

// The first PayBooks row of the filters by time alone (descending when asked).
Result<std::optional<Json>> first_pay_book_by_time(DbConn& conn, std::vector<StoreFilter> filters, bool descending);

// Writes the changes (an empty object when not an object) to the row of the
// payBookId; the store stamps updatedAt.
Status update_pay_book_by_id(DbConn& conn, const Json& pay_book_id, const Json& changes);

// The payments whose payForIds hold the payBookId, in the shop and of the
// contact, live and closed alike, by time ascending.
Result<std::vector<Json>> find_payments_for_pay_book(DbConn& conn, const Json& pay_book_id, const Json& shop_id,
                                                     const Json& contact_id);

// Refuses (INVALID_DATA with its message) to edit or remove an entry tied to
// an order's retained change or counter debt offset: a type-2 debt without
// orderId that a live type-22 payment with an orderId pays; an order-bound
// entry (type 1, 2, 22, 33 or 44 with orderId) whose order's retainedChange
// names it, or whose order carries a posDebtOffset. Changes nothing.
Status check_pay_book_editable(DbConn& conn, const Json& entry, std::string_view shop_id);

}  // namespace mirel

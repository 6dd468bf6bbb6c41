#pragma once
// The pay-book entries as the /paybook and /cashbook handlers load and give
// back: the event context, the open debts of a contact, one entry with its
// contact and payments, the debts a payment or offset lists, and the restore
// of what such an entry took from its debts. None takes a lock or opens a
// transaction: they run on the caller's connection, in its transaction.
#include <optional>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// {shopId, employeeId} of the session (the owner acts for the shop).
Json build_context_data_in_money(std::string_view shop_id, std::string_view owner_id);
inline Json context_data_of(const Session& session) {
  return build_context_data_in_money(session.shopId, session.ownerId);
}

// Live entries of the contact (a null contact: entries without one) in the
// shop with remain > 0.000001, of the type when given (read as a whole
// number), by time ascending (nulls last); all columns.
Result<std::vector<Json>> find_open_debts(DbConn& conn, std::string_view shop_id, const Json& contact_id,
                                          const std::optional<Json>& type);

// The shop's entry of the id (live or closed) with `Contact` {phone,
// fullName, contactId, debtFromSeller, debtFromBuyer} attached and, for a
// debt (type 1 or 2), historyPay replaced by the entries that paid or cleared
// it (oldest first); none when the shop has no such entry.
Result<std::optional<Json>> load_pay_book_with_contact(DbConn& conn, std::string_view pay_book_id,
                                                       std::string_view shop_id);

// load_pay_book_with_contact, refusing NOT_EXIST_DEBT when there is none and
// passing on the refusal of check_pay_book_editable.
Result<Json> find_editable_pay_book(DbConn& conn, std::string_view pay_book_id, std::string_view shop_id);

// The entries whose payBookId is in the list (none when it is not a
// non-empty array) of that shop and contact, in the store's order.
Result<std::vector<Json>> find_pay_books_by_ids(DbConn& conn, const Json& ids, const Json& shop_id,
                                                const Json& contact_id);

// Each row under its payBookId text (a non-text id: the empty key), in order.
Json index_pay_books_by_id_in_paybook(const std::vector<Json>& rows);

// Gives every row back its share of `map_amount` (0 when missing): paid -
// share, remain + share, each rounded to six decimals; every listed row is
// rewritten. The first store error ends the walk.
Status restore_paid_debts(DbConn& conn, const std::vector<Json>& rows, const Json& map_amount);

}  // namespace mirel

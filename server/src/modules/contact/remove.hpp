#pragma once
// Deleting a contact: a soft delete (active false) after the check of its
// open business. GET /contact/checkDelete asks, DELETE /contact/delete does.
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The contact (none when there is no active one of the shop) and the summary
// of its business: {hasProcessingTransaction, hasCompletedTransaction,
// hasProcessingPayBook, hasProcessingDebtGoods}, all false without contact.
struct ContactDeleteInfo {
  std::optional<Json> contact;
  Json info;
};
Result<ContactDeleteInfo> collect_contact_delete_info(DbConn& conn, std::string_view shop_id,
                                                      std::string_view contact_id);
// The refusal the summary calls for: goods debt, then money debt, then
// orders in progress; completed business never refuses.
Status check_contact_delete_info(const Json& info);

// The contact id of GET /contact/checkDelete ("validate" unless a UUID).
Result<std::string> read_check_delete_query(const std::string* contact_id);
// {info, confirmMessage}, or NOT_EXIST_CUSTOMER or the summary's refusal.
// Reads only.
Result<Json> check_delete_contact(DbConn& conn, const Session& session, const std::string& contact_id);

// The body check of DELETE /contact/delete: contactId (UUID).
Result<Json> check_delete_contact_body(Json& body);
// Soft-deletes the contact after the guards of its orders' money, the
// walk-in refusal (DELETE_CONTACT_DEFAULT), the summary's refusals and a
// count of its orders in progress (status 1, 2 or 4); raises
// Delete_Customer. Gives {}. Runs under the caller's lock and transaction.
Result<Json> delete_contact(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel

/*
 * Checks a contact id as text, then loads that contact for the session's shop with the shared
 * contact columns and the extra ones listed here.
 */
#include "modules/contact/detail.hpp"

#include "http/field_rules.hpp"
#include "modules/contact/record.hpp"

namespace mirel {

namespace {
constexpr FieldName kDetailExtraColumns[] = {
    "rewardPoint",    "historyRedeems",   "lastTimePayBook", "noteImages", "bankInfo",
    "extraAddresses", "remindTimeReturn", "remindNote",      "birthdays",  "buyingPeriod",
    "disablePoint",   "groupId",          "messengerName",   "taxInfo",    "remindDebtAfterDays",
};
}  // namespace

Result<std::string> check_contact_id(const std::string& id) {
  if (!is_uuid_text(id)) return fail_code("validate");
  return id;
}

Result<Json> contact_detail(DbConn& conn, const Session& session, const std::string& contact_id) {
  auto row = load_active_contact(conn, contact_id, session.shopId, contact_columns_plus(kDetailExtraColumns));
  if (!row) return fail(row.error());
  // The outer result carries a store error, the inner optional a contact that was not found; both
  // are tested before the row is moved out.
  if (!*row) return fail_code("NOT_EXIST_CUSTOMER");
  return Json{{"customer", std::move(**row)}};
}

}  // namespace mirel

/*
 * Answers whether a contact may be deleted and carries the deletion out as a flag change on the
 * row. Both paths load the active contact, reduce its counters and debts to yes/no flags and turn
 * these into at most one refusal code. The deletion adds guards before the load and a count of
 * stored orders after it, so a passed check does not promise that the deletion will pass.
 */
#include "modules/contact/remove.hpp"

#include <cmath>

#include "modules/events/contact.hpp"
#include "http/field_rules.hpp"
#include "modules/contact/guards.hpp"
#include "modules/contact/record.hpp"
#include "modules/contact/remind.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr const char* kConfirmMessage =
    "Nếu bạn xóa liên hệ này, thì tất cả các giao dịch liên quan đến liên hệ này sẽ không thể thay đổi.";

const FieldRule kDeleteRules[] = {{.name = "contactId", .kind = FieldKind::Uuid, .required = true}};

// With round_debt the value is rounded before the test, so a leftover of float arithmetic such as
// 0.0000001 counts as no debt, while 0.5 does count. Negative values never count.
bool any_above_zero(const Json& row, std::initializer_list<std::string_view> keys, bool round_debt) {
  for (std::string_view key : keys) {
    double value = number_field(row, key);
    if (round_debt) value = round6(value);
    if (value > 0) return true;
  }
  return false;
}

}  // namespace

Result<ContactDeleteInfo> collect_contact_delete_info(DbConn& conn, std::string_view shop_id,
                                                      std::string_view contact_id) {
  auto contact = load_active_contact(conn, contact_id, shop_id);
  if (!contact) return fail(contact.error());
  // Without a contact the empty object makes each flag false. With one this is a copy, so the
  // contact can be moved out at the end.
  const Json row = *contact ? **contact : Json::object();
  Json info = {
      {"hasProcessingTransaction",
       any_above_zero(row, {"noPreSupply", "noPreOrder", "noWaitingOrder", "noDeliveringOrder"}, false)},
      {"hasCompletedTransaction", any_above_zero(row, {"noSupply", "noReceivedOrder"}, false)},
      {"hasProcessingPayBook", any_above_zero(row, {"debtFromBuyer", "debtFromSeller"}, true)},
      {"hasProcessingDebtGoods", any_above_zero(row, {"debtGoodsFromSeller", "debtGoodsFromBuyer"}, false)},
  };
  return ContactDeleteInfo{std::move(*contact), std::move(info)};
}

// The order decides which code a contact with several kinds of open business gets: goods debt and
// an open order together give DELETE_CONTACT_HAS_DEBT_GOODS. An absent flag counts as false.
Status check_contact_delete_info(const Json& info) {
  if (info.value("hasProcessingDebtGoods", false)) return fail_code("DELETE_CONTACT_HAS_DEBT_GOODS");
  if (info.value("hasProcessingPayBook", false)) return fail_code("DELETE_CONTACT_HAS_PAY_BOOK");
  if (info.value("hasProcessingTransaction", false)) return fail_code("DELETE_CONTACT_HAS_PROCESSING_ORDER");
  return {};
}

Result<std::string> read_check_delete_query(const std::string* contact_id) {
  if (!contact_id || !is_uuid_text(*contact_id)) return fail_code("validate");
  return *contact_id;
}

Result<Json> check_delete_contact(DbConn& conn, const Session& session, const std::string& contact_id) {
  auto collected = collect_contact_delete_info(conn, session.shopId, contact_id);
  if (!collected) return fail(collected.error());
  if (!collected->contact) return fail_code("NOT_EXIST_CUSTOMER");
  if (auto ok = check_contact_delete_info(collected->info); !ok) return fail(ok.error());
  // Once the check has passed, hasCompletedTransaction is the only flag in info that can still be
  // true.
  return Json{{"info", collected->info}, {"confirmMessage", kConfirmMessage}};
}

Result<Json> check_delete_contact_body(Json& body) {
  if (auto ok = trim_and_check_fields(body, kDeleteRules); !ok) return fail(ok.error());
  return std::move(body);
}

Result<Json> delete_contact(DbConn& conn, const Session& session, const Json& body) {
  const std::string contact_id = body.at("contactId").get<std::string>();
  const std::vector<std::string> ids = {contact_id};
  if (auto ok = ensure_no_live_retained_change(conn, session.shopId, ids); !ok) return fail(ok.error());
  if (auto ok = ensure_no_order_debt_offset(conn, session.shopId, ids); !ok) return fail(ok.error());
  if (is_walk_in_customer(session, contact_id)) return fail_code("DELETE_CONTACT_DEFAULT");
  auto collected = collect_contact_delete_info(conn, session.shopId, contact_id);
  if (!collected) return fail(collected.error());
  if (!collected->contact) return fail_code("NOT_EXIST_CUSTOMER");
  if (auto ok = check_contact_delete_info(collected->info); !ok) return fail(ok.error());
  // Counts the stored orders themselves, besides the counters on the contact row that the flags
  // come from.
  auto open_orders =
      count_rows_where(conn, "SellOrders",
                       {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("contactId", contact_id),
                        StoreFilter::In("statusOfOrder", {4, 2, 1})});
  if (!open_orders) return fail(open_orders.error());
  if (*open_orders > 0) return fail_code("DELETE_CONTACT_HAS_PROCESSING_ORDER");
  // The update names only the contact id, so the load above, which ties the contact to the
  // session's shop, must come first.
  if (auto written = update_contact_by_id(conn, contact_id, Json{{"active", false}}); !written)
    return fail(written.error());
  // The event carries the row as loaded before the update, so its active is not yet false.
  emit_event(conn, session, kDeleteCustomer, Json{{"customer", *collected->contact}});
  return Json::object();
}

}  // namespace mirel

/*
 * Reads and writes PayBooks rows through the store's generic insert, select and update calls and
 * keeps no state of its own. Functions that query the store hand its error back as it came, so a
 * caller can tell a failed query from an empty result.
 */
#include "modules/money/paybook.hpp"

#include "modules/money/contact_lookup.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

namespace mirel {

Result<Json> write_pay_book(DbConn& conn, Json body, const Json& contact, std::string_view shop_id,
                            std::string_view employee_id) {
  stamp_entry_party(body, contact, shop_id, employee_id);
  // Only a time the body brings is normalized; the key is not added here when it is absent.
  if (body.contains("time")) body["time"] = normalize_time_or_keep(body["time"]);
  return insert_row(conn, "PayBooks", body);
}

std::vector<StoreFilter> live_pay_book_filters(const Json& shop_id, const Json& contact_id) {
  return {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("contactId", contact_id),
          StoreFilter::Eq("aliveStatus", 1)};
}

Result<std::optional<Json>> first_pay_book_by_time(DbConn& conn, std::vector<StoreFilter> filters, bool descending) {
  auto rows = select_rows(conn, "PayBooks",
                          StoreQuery{.limit = 1, .filters = std::move(filters), .order = {{"time", descending}}});
  if (!rows) return fail(rows.error());
  // No matching row is a success holding an empty optional, not an error.
  if (rows->empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(rows->front()));
}

Status update_pay_book_by_id(DbConn& conn, const Json& pay_book_id, const Json& changes) {
  auto updated = update_rows(conn, "PayBooks", changes.is_object() ? changes : Json::object(),
                             {StoreFilter::Eq("payBookId", pay_book_id)});
  if (!updated) return fail(updated.error());
  return {};
}

Result<std::vector<Json>> find_payments_for_pay_book(DbConn& conn, const Json& pay_book_id, const Json& shop_id,
                                                     const Json& contact_id) {
  // HasAll with a single id asks whether that id is among payForIds. There is no aliveStatus
  // filter, so live_pay_book_filters cannot stand in here.
  return select_rows(
      conn, "PayBooks",
      StoreQuery{.filters = {StoreFilter::HasAll("payForIds", {pay_book_id}), StoreFilter::Eq("shopId", shop_id),
                             StoreFilter::Eq("contactId", contact_id)},
                 .order = {{"time", false}}});
}

}  // namespace mirel

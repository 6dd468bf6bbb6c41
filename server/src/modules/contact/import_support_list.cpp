/*
 * Answers with one unpaged read of the shop's active contacts, wrapped in an object.
 */
#include "modules/contact/import_support_list.hpp"

#include "modules/contact/record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

Result<Json> list_contacts_for_import_support(DbConn& conn, const Session& session) {
  auto rows = select_rows(conn, kContactsTable,
                          StoreQuery{.filters = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("active", true)},
                                     .columns = std::vector<FieldName>{"fullName", "phone"}});
  if (!rows) return fail(rows.error());
  Json answer = Json::object();
  // The rows are moved into the answer to spare a copy of what may be a long list; a shop without
  // contacts gets an empty list.
  append_json_member(answer, "contacts", Json(std::move(*rows)));
  return answer;
}

}  // namespace mirel

/*
 * Gives each order row its contact under the key Contact, using one query for all rows. The
 * distinct contact ids are collected first, the contacts are read into a map by id, and each row
 * then takes a copy from it.
 */
#include "modules/orders/list_contacts.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "store/records.hpp"

namespace mirel {

namespace {

// The contacts of the rows' text ids, by id.
Result<std::unordered_map<std::string, Json>> contacts_by_id(DbConn& conn, const std::vector<Json>& rows,
                                                             std::span<const FieldName> columns, bool& id_added) {
  std::vector<Json> ids;
  std::unordered_set<std::string> seen;
  for (const Json& row : rows) {
    auto it = row.find("contactId");
    if (it != row.end() && it->is_string() && seen.insert(it->get<std::string>()).second) ids.push_back(*it);
  }
  std::unordered_map<std::string, Json> out;
  // Without any text id the store is not asked, and every row ends up with a null Contact.
  if (ids.empty()) return out;
  std::vector<FieldName> wanted(columns.begin(), columns.end());
  // The id is needed to match contacts to rows; when the caller did not ask for it, it is read
  // anyway and removed again below.
  id_added = std::find(wanted.begin(), wanted.end(), FieldName("contactId")) == wanted.end();
  if (id_added) wanted.push_back("contactId");
  auto found = select_rows(conn, "Contacts",
                           StoreQuery{.filters = {StoreFilter::In("contactId", std::move(ids))}, .columns = std::move(wanted)});
  if (!found) return fail(found.error());
  for (Json& contact : *found) {
    // A copy, because the erase on the next line would destroy a referenced value.
    const Json id = contact["contactId"];
    if (id_added) contact.erase("contactId");
    if (id.is_string()) out.emplace(id.get<std::string>(), std::move(contact));
  }
  return out;
}

}  // namespace

Status attach_contacts_to_rows(DbConn& conn, std::vector<Json>& rows, std::span<const FieldName> columns) {
  bool id_added = false;
  auto contacts = contacts_by_id(conn, rows, columns, id_added);
  if (!contacts) return fail(contacts.error());
  for (Json& row : rows) {
    auto id = row.find("contactId");
    auto match = id != row.end() && id->is_string() ? contacts->find(id->get<std::string>()) : contacts->end();
    // Copied, not moved, since several rows may share one contact.
    row["Contact"] = match == contacts->end() ? Json() : match->second;
  }
  return {};
}

}  // namespace mirel

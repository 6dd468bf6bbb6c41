/*
 * Turns event payloads into writes on contact rows. The counter handlers find a contact id in the
 * payload and pass signed steps to increment_contact_counters; the group and label handlers pick
 * rows by shop instead, and the address handler reads the contact before it writes. No state is
 * kept between calls, so a counter event handled twice is counted twice. A store error ends a
 * handler at once and leaves its earlier writes for the caller's savepoint to undo.
 */
#include "modules/contact/counter_events.hpp"

#include "modules/contact/record.hpp"
#include "modules/contact/visit_stats.hpp"
#include "modules/events/import_export.hpp"
#include "store/records.hpp"
#include "store/side_storage.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

// The counters of the contact named by the payload's customer object.
Status count_for_customer(DbConn& conn, const Json& payload, const ContactCounterChanges& changes) {
  auto id = nonempty_text_member(field_or_null(payload, "customer"), "contactId");
  // An empty Status is success: a payload that names no contact is not an error.
  if (!id) return {};
  return increment_contact_counters(conn, *id, changes);
}

// A shopId in the payload wins over the session's shop; an absent or empty one falls back to the
// session.
std::string event_shop(std::string_view session_shop, const Json& payload) {
  return nonempty_text_member(payload, "shopId").value_or(std::string(session_shop));
}

}  // namespace

Status count_merged_pre_orders(DbConn& conn, std::string_view, const Json& payload) {
  const Json& orders = field_or_null(payload, "listOrders");
  // Three merged orders give noPreOrder 1 - 3 = -2 and noCanceledOrder +3. The cast to double
  // comes before the subtraction because size() is unsigned, where 1 - 3 would wrap to a huge
  // number.
  const double merged = orders.is_array() ? static_cast<double>(orders.size()) : 0.0;
  return count_for_customer(conn, payload, {{"noPreOrder", 1 - merged}, {"noCanceledOrder", merged}});
}

Status count_split_pre_order(DbConn& conn, std::string_view, const Json& payload) {
  return count_for_customer(conn, payload, {{"noPreOrder", 1}, {"noCanceledOrder", 1}});
}

Status count_rent_pickup(DbConn& conn, std::string_view, const Json& payload) {
  const Json& order = field_or_null(payload, "order");
  if (number_field(order, "orderType") == 1) return {};
  auto id = nonempty_text_member(payload, "contactId");
  // The payload's own contactId wins; the order's is read only when that one gives no id.
  if (!id) id = nonempty_text_member(order, "contactId");
  if (!id) return {};
  return increment_contact_counters(conn, *id, {{"noDeliveringOrder", 1}, {"noPreOrder", -1}});
}

Status count_new_import_order(DbConn& conn, std::string_view, const Json& payload) {
  auto id = nonempty_text_member(field_or_null(payload, "importOrder"), "contactId");
  if (!id) return {};
  return increment_contact_counters(conn, *id, {{"noPreSupply", 1}});
}

Status count_import_status_change_for_supplier(DbConn& conn, std::string_view, const Json& payload) {
  const Json& order = field_or_null(payload, "importOrder");
  auto id = nonempty_text_member(field_or_null(payload, "customer"), "contactId");
  if (!id) id = nonempty_text_member(order, "contactId");
  if (!id) return {};
  const double net = number_field(order, "netAmount");
  const std::int64_t old_status = integer_field(payload, "oldStatus");
  const std::int64_t new_status = integer_field(payload, "newStatus");
  // A cancellation takes back only what the order had reached: received with a net of 500, it
  // returns 1 from noSupply and 500 from supplyMoney; merely ordered, it returns 1 from
  // noPreSupply and no money.
  if (old_status == kImportReceived && new_status == kImportCancelled)
    return increment_contact_counters(conn, *id, {{"noSupply", -1}, {"supplyMoney", -net}});
  if (old_status == kImportOrdered && new_status == kImportCancelled)
    return increment_contact_counters(conn, *id, {{"noPreSupply", -1}});
  if (old_status != kImportOrdered || new_status != kImportReceived) return {};
  if (auto added = increment_contact_counters(conn, *id, {{"noSupply", 1}, {"noPreSupply", -1}, {"supplyMoney", net}});
      !added)
    return added;
  // The counters are already changed here, so an error from this second write must reach the
  // caller, which has to undo both together.
  auto written = update_contact_by_id(conn, *id, Json{{"lastTimeSupply", field_or_null(payload, "time")}});
  if (!written) return fail(written.error());
  return {};
}

Status remove_group_from_contacts(DbConn& conn, std::string_view shop_id, const Json& payload) {
  const std::int64_t group = integer_field(payload, "id");
  auto moved = update_rows(conn, kContactsTable, Json{{"groupId", 1}},
                           {F::Eq("shopId", event_shop(shop_id, payload)), F::Eq("groupId", group)});
  // Only a store error fails the handler; a group without contacts is a success.
  if (!moved) return fail(moved.error());
  return {};
}

Status remove_label_from_contacts(DbConn& conn, std::string_view shop_id, const Json& payload) {
  const std::string label = json_text_whole_as_integer_or_undefined(member_of(payload, "id"));
  auto rows = select_rows(conn, kContactsTable,
                          StoreQuery{.filters = {F::Eq("shopId", event_shop(shop_id, payload)), F::Eq("active", true),
                                                 F::HasAny("labelIds", {Json(label)})},
                                     .columns = std::vector<FieldName>{"contactId", "labelIds"}});
  if (!rows) return fail(rows.error());
  const Model& model = lookup_model(kContactsTable);
  const Field* field = find_label_ids_entry(model.fields);
  // The definition is looked up once, before the loop, because each row writes the same field.
  // Without it the handler ends as a success and writes nothing.
  if (!field) return {};
  for (const Json& row : *rows) {
    // The whole list is rebuilt and stored: removing "a" from ["a","b","a"] leaves ["b"], and
    // removing the last label leaves an empty array, not null.
    Json kept = values_except_text(member_of(row, "labelIds"), label);
    if (auto written = update_json_field(conn, model, contact_id_text(row), *field, kept); !written) return written;
  }
  return {};
}

Status fill_contact_address_from_order(DbConn& conn, std::string_view, const Json& payload) {
  const Json* address = member_of(payload, "address");
  if (!is_json_truthy(address)) return {};
  auto id = nonempty_text_member(field_or_null(payload, "order"), "contactId");
  if (!id) return {};
  auto contact = find_contact_by_id_only(conn, *id);
  if (!contact) return fail(contact.error());
  // The empty optional has to be tested before it is dereferenced. An address already on the
  // contact is never overwritten.
  if (!*contact || truthy_field(**contact, "address")) return {};
  auto written = update_contact_by_id(conn, *id, Json{{"address", *address}});
  if (!written) return fail(written.error());
  return {};
}

// The pointer aims into the caller's span, so it is valid only as long as that array lives.
const Field* find_label_ids_entry(std::span<const Field> fields) {
  for (const Field& field : fields)
    if (field.name == "labelIds") return &field;
  return nullptr;
}

Json values_except_text(const Json* list, std::string_view text) {
  Json kept = Json::array();
  if (!list || !list->is_array()) return kept;
  for (const Json& value : *list)
    if (json_text_whole_as_integer_or_undefined(&value) != text) kept.push_back(value);
  return kept;
}

}  // namespace mirel

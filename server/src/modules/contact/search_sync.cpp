#include "modules/contact/search_sync.hpp"

#include <cmath>

#include "app/seeds.hpp"
#include "http/field_rules.hpp"
#include "lock/roles_hash.hpp"
#include "modules/contact/list_conditions.hpp"
#include "modules/contact/record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

constexpr FieldRule kContactSyncInitRules[] = {
    {.name = "cursor", .kind = FieldKind::NonEmptyText, .max_chars = 100},
};
constexpr FieldRule kContactSyncDeltaRules[] = {
    {.name = "since", .kind = FieldKind::NonNegativeNumber, .required = true},
    {.name = "cursor", .kind = FieldKind::NonEmptyText, .max_chars = 100},
};

// The columns of a synced contact: the contact-screen columns, then
// extraAddresses, remindTimeReturn, taxInfo and updatedAt, then (/delta)
// active. Never textSearch.
const std::vector<FieldName>& contact_sync_columns(bool with_active) {
  static constexpr FieldName kExtra[] = {"extraAddresses", "remindTimeReturn", "taxInfo", "updatedAt",
                                         "contactId",      "isCustomer",       "isSupplier"};
  static const std::vector<FieldName> without = contact_columns_plus(kExtra);
  static const std::vector<FieldName> with = [] {
    std::vector<FieldName> columns = without;
    columns.push_back("active");
    return columns;
  }();
  return with_active ? with : without;
}

// The keyset condition of a position: strictly after it in (updatedAt,
// contactId) order, also among contacts of the same millisecond.
StoreFilter after_position(const SearchSyncCursor& cursor) {
  return F::Or({F::Gt("updatedAt", cursor.time),
                F::And({F::Eq("updatedAt", cursor.time), F::Gt("contactId", cursor.contact_id)})});
}

// The cursor of a row: its updatedAt in epoch milliseconds (0 when it is no
// time), "_", its contactId as text.
std::string contact_sync_cursor_of(const Json& row) {
  const Json* updated = member_of(row, "updatedAt");
  const std::int64_t millis = updated ? time_value_to_millis(*updated).value_or(0) : 0;
  return std::to_string(millis) + "_" + contact_id_text(row);
}

// A removal entry: the row's contactId and updatedAt (null when missing),
// active false.
Json removal_entry(const Json& row) {
  const Json* id = member_of(row, "contactId");
  const Json* updated = member_of(row, "updatedAt");
  Json entry = Json::object();
  append_json_member(entry, "contactId", id ? *id : Json(nullptr));
  append_json_member(entry, "updatedAt", updated ? *updated : Json(nullptr));
  append_json_member(entry, "active", false);
  return entry;
}

// /delta sends a row as it is only when it is active and a customer or a
// supplier; the client drops the others.
bool stays_in_search_copy(const Json& row) {
  const Json* active = member_of(row, "active");
  if (active && active->is_boolean() && !active->get<bool>()) return false;
  return truthy_field(row, "isCustomer") || truthy_field(row, "isSupplier");
}

std::string contact_roles_hash() {
  const Json* permissions = member_of(SEEDS().adminRole, "array");
  return permissions && permissions->is_array() ? roles_hash_of(*permissions) : std::string("none");
}

}  // namespace

Result<ContactSyncQuery> read_contact_sync_init_query(const QueryParams& query) {
  auto checked = query_to_checked_object(query, kContactSyncInitRules);
  if (!checked) return fail(checked.error());
  ContactSyncQuery out;
  if (const Json* cursor = member_of(*checked, "cursor")) out.cursor = cursor->get<std::string>();
  return out;
}

Result<ContactSyncQuery> read_contact_sync_delta_query(const QueryParams& query) {
  auto checked = query_to_checked_object(query, kContactSyncDeltaRules);
  if (!checked) return fail(checked.error());
  ContactSyncQuery out;
  out.since = read_json_f64((*checked)["since"]);
  if (const Json* cursor = member_of(*checked, "cursor")) out.cursor = cursor->get<std::string>();
  return out;
}

std::optional<SearchSyncCursor> parse_search_sync_cursor(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::size_t sep = text->find('_');
  if (sep == std::string::npos || sep == 0 || sep + 1 == text->size()) return std::nullopt;
  const std::optional<double> millis = parse_decimal_number(std::string_view(*text).substr(0, sep));
  if (!millis || !std::isfinite(*millis)) return std::nullopt;
  return SearchSyncCursor{millis_to_iso_text(saturating_trunc_to_i64(*millis)), text->substr(sep + 1)};
}

Result<Json> sync_contact_search_copy(DbConn& conn, const Session& session, const ContactSyncQuery& query) {
  const std::int64_t server_time = get_now_millis();
  const bool delta = query.since.has_value();

  std::vector<StoreFilter> filters{F::Eq("shopId", session.shopId)};
  if (!delta) filters.push_back(F::Eq("active", true));
  if (std::optional<SearchSyncCursor> cursor = parse_search_sync_cursor(query.cursor)) {
    // The first condition only repeats what the second implies: it lets the
    // read start at the position in the updatedAt index.
    filters.push_back(F::Ge("updatedAt", cursor->time));
    filters.push_back(after_position(*cursor));
  } else if (delta) {
    filters.push_back(F::Gt("updatedAt", millis_to_iso_text(saturating_trunc_to_i64(*query.since))));
  }
  // Stored contacts always have both keys, so nulls need no place of their
  // own and the (shopId, updatedAt) index gives the first term of the order
  // for both routes: a batch reads from its position on, sorting only the
  // contacts of one time by id, instead of sorting the whole shop.
  StoreQuery batch{.limit = kContactSyncBatchSize,
                   .filters = std::move(filters),
                   .order = {{"updatedAt", false, true}, {"contactId", false, true}},
                   .columns = contact_sync_columns(delta)};
  batch.index = {"shopId", "updatedAt"};
  auto rows = select_rows(conn, kContactsTable, std::move(batch));
  if (!rows) return fail(rows.error());

  Json next_cursor = nullptr;
  if (std::ssize(*rows) >= kContactSyncBatchSize) next_cursor = contact_sync_cursor_of(rows->back());
  Json contacts = Json::array();
  for (Json& row : *rows) {
    if (!delta || stays_in_search_copy(row))
      contacts.push_back(std::move(row));
    else
      contacts.push_back(removal_entry(row));
  }
  static const std::string roles_hash = contact_roles_hash();
  Json answer = Json::object();
  append_json_member(answer, "contacts", std::move(contacts));
  append_json_member(answer, "nextCursor", std::move(next_cursor));
  append_json_member(answer, "serverTime", server_time);
  append_json_member(answer, "schemaVersion", kContactSyncSchemaVersion);
  append_json_member(answer, "rolesHash", roles_hash);
  return answer;
}

}  // namespace mirel

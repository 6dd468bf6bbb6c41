/*
 * Serves the contact list in a v44 and an older form. A reader checks the query or body against
 * field rules and turns it into a ContactListQuery; an operation then takes that query with the
 * session's shop id and builds the JSON answer. The v44 operations share query_contact_list and
 * differ in the columns and the mode they hand it, while the older list assembles its own
 * conditions and sort terms. The first error met ends a call and is passed on through fail.
 */
#include "modules/contact/list_routes.hpp"

#include "modules/contact/import.hpp"
#include "modules/contact/list_conditions.hpp"
#include "modules/contact/record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Both GET readers check against this one table, so a groupId that breaks its rule fails the older
// list too, although that list does not use the value.
constexpr FieldRule kListQueryRules[] = {
    {.name = "page", .kind = FieldKind::PageNumber},
    {.name = "textSearch", .kind = FieldKind::Text, .max_chars = 250},
    {.name = "requireProvider", .kind = FieldKind::BoolLike},
    {.name = "needAll", .kind = FieldKind::BoolLike},
    {.name = "groupId", .kind = FieldKind::Number},
    {.name = "sortBy", .kind = FieldKind::TextOneOf, .allowed_texts = kContactSortColumns},
    {.name = "sortType", .kind = FieldKind::TextOneOf, .allowed_texts = kContactSortTypes},
    {.name = "filter", .kind = FieldKind::NonEmptyText},
};

constexpr FieldName kListV44Extra[] = {"extraAddresses", "remindTimeReturn", "taxInfo"};

// A flag of a query string: the text "1" or "true"; a missing one is false.
bool query_flag(const Json& request, std::string_view name) {
  const Json* value = member_of(request, name);
  if (!value || value->is_null()) return false;
  // Other texts are false, so "0", "false" and "TRUE" give false here.
  if (value->is_string()) return *value == "1" || *value == "true";
  if (value->is_number()) return value->get<double>() != 0;
  if (value->is_boolean()) return value->get<bool>();
  // What is left, such as an object or an array, counts as true, even when empty.
  return true;
}

// What both GET lists read of the checked query.
ContactListQuery common_list_query(const Json& request) {
  ContactListQuery query;
  query.page_index = contact_page_index(request);
  query.suppliers_only = query_flag(request, "requireProvider");
  query.sort_by = nonempty_text_member(request, "sortBy");
  query.sort_type = nonempty_text_member(request, "sortType");
  query.search = nonempty_text_member(request, "textSearch");
  // The older list keeps this default; the v44 reader replaces it with the parsed filter
  // parameter.
  query.filter = default_contact_filter();
  return query;
}

std::vector<FieldName> list_v44_columns() { return contact_columns_plus(kListV44Extra); }

// The older list's order: the id alone when unsorted, else the chosen
// column (after hasTransaction for the customers' figures), then the newest
// change and the id.
std::vector<SortTerm> older_list_sort_terms(const ContactListQuery& query) {
  std::vector<SortTerm> terms;
  // Both parts are needed: a sortBy without a sortType, or the reverse, is ordered as unsorted.
  if (!query.sort_by || !query.sort_type) {
    terms.push_back(contact_column_term("contactId", true));
    return terms;
  }
  const bool desc = is_descending_sort(*query.sort_type);
  const std::string& column = *query.sort_by;
  if (column == "debt") {
    terms.push_back(contact_debt_sort_term(desc));
  } else if (column == "updatedAt") {
    // updatedAt is itself the chosen column here, so this branch returns early instead of adding
    // it a second time below.
    terms.push_back(contact_column_term(column, desc));
    terms.push_back(contact_column_term("contactId", true));
    return terms;
  } else {
    // This term stays descending whichever way the chosen column runs. An ascending column X in
    // the customers' list gives hasTransaction descending, X ascending, updatedAt descending,
    // contactId descending.
    if (!query.suppliers_only) terms.push_back(contact_column_term("hasTransaction", true));
    terms.push_back(contact_column_term(column, desc));
  }
  terms.push_back(contact_column_term("updatedAt", true));
  // The id settles the last ties; without it, rows with equal values could change places between
  // two pages.
  terms.push_back(contact_column_term("contactId", true));
  return terms;
}

}  // namespace

Result<ContactListQuery> read_contact_list_v44_query(const QueryParams& params) {
  auto request = query_to_checked_object(params, kListQueryRules);
  if (!request) return fail(request.error());
  ContactListQuery query = common_list_query(*request);
  query.search = normalize_phone_search_text(std::move(query.search));
  query.all_roles = query_flag(*request, "needAll");
  // The group narrows only a list that is neither for suppliers nor for all roles. Both flags must
  // be set in query before this test, and with needAll on, a sent groupId is checked by the rules
  // and then left out.
  if (const Json* group = member_of(*request, "groupId"); group && !query.suppliers_only && !query.all_roles)
    query.group = saturating_trunc_to_i64(read_json_f64(*group));
  // The filter is read from the raw parameters, not from the checked object, and overwrites the
  // default set by common_list_query.
  query.filter = parse_contact_filter(params.get("filter"));
  return query;
}

Result<ContactListQuery> read_contact_list_query(const QueryParams& params) {
  auto request = query_to_checked_object(params, kListQueryRules);
  if (!request) return fail(request.error());
  return common_list_query(*request);
}

Result<Json> contact_list_v44(DbConn& conn, const Session& session, const ContactListQuery& query) {
  auto list = query_contact_list(conn, session.shopId, query, list_v44_columns(), ContactPageMode{});
  if (!list) return fail(list.error());
  return Json{{"contacts", Json(std::move(list->rows))}, {"count", std::move(list->count)}};
}

Result<ContactReconcileInput> check_contact_reconcile_body(Json& body) {
  // The check works on body in place, so it has to run before the query and the count are read
  // from it.
  if (auto ok = trim_and_check_fields(body, contact_reconcile_query_rules(false)); !ok) return fail(ok.error());
  return ContactReconcileInput{contact_list_query_from_body(body),
                               saturating_trunc_to_i64(read_json_f64(body["loadedCount"]))};
}

Result<Json> contact_reconcile(DbConn& conn, const Session& session, const ContactReconcileInput& input) {
  // The answer holds ids alone, so no other column is asked for, and the loaded count stands in
  // place of a page.
  auto list = query_contact_list(conn, session.shopId, input.query, {"contactId"},
                                 ContactLoadedCount{input.loaded_count});
  if (!list) return fail(list.error());
  Json ids = Json::array();
  for (const Json& row : list->rows) ids.push_back(clone_field_value(row, "contactId"));
  return Json{{"orderedIdentities", std::move(ids)}, {"totalMatched", std::move(list->count)}};
}

Result<ContactReconcileItemsInput> check_contact_reconcile_items_body(Json& body) {
  if (auto ok = trim_and_check_fields(body, contact_reconcile_query_rules(true)); !ok) return fail(ok.error());
  // Repeated identities collapse to one: a, b, a becomes a, b.
  return ContactReconcileItemsInput{contact_list_query_from_body(body),
                                    dedup_strings_in_order(strings_from_json_array(member_of(body, "identities")))};
}

Result<Json> contact_reconcile_items(DbConn& conn, const Session& session, const ContactReconcileItemsInput& input) {
  // Without ids the answer can only be an empty list, so the database is not asked.
  if (input.ids.empty()) return Json{{"contacts", Json::array()}};
  auto list =
      query_contact_list(conn, session.shopId, input.query, list_v44_columns(), ContactIdentities{input.ids});
  if (!list) return fail(list.error());
  return Json{{"contacts", Json(std::move(list->rows))}};
}

Result<Json> contact_list(DbConn& conn, const Session& session, const ContactListQuery& query) {
  SqlConditionList list = contact_base_conditions(session.shopId);
  // instr looks for the literal text, so % and _ in a search are ordinary characters, unlike with
  // LIKE.
  if (query.search) set_named_condition(list, "textSearch", "instr(\"textSearch\", ?) > 0", {*query.search});
  if (query.suppliers_only) set_named_condition(list, "noSupply", "\"noSupply\" >= 1", {});
  const std::vector<SortTerm> terms = older_list_sort_terms(query);
  const std::vector<FieldName> columns = contact_columns_plus({});
  // True when the walk-in customer gets no special first place. One sort field alone is enough to
  // set it, although older_list_sort_terms then still orders by id because it needs both.
  const bool plain = query.page_index < 0 || query.sort_type || query.sort_by || query.search || query.suppliers_only;
  if (!plain) {
    auto rows = walk_in_first_page(conn, session.shopId, list, terms, query.page_index, columns);
    if (!rows) return fail(rows.error());
    return Json{{"contacts", Json(std::move(*rows))}};
  }
  // The page is cut on ids first; the full columns are then loaded for those ids alone, in the
  // same order.
  auto ids = select_contact_id_page(conn, list, terms, kContactPageSize,
                                    saturating_page_offset(query.page_index, kContactPageSize));
  if (!ids) return fail(ids.error());
  auto rows = load_contacts_in_order(conn, *ids, columns);
  if (!rows) return fail(rows.error());
  return Json{{"contacts", Json(std::move(*rows))}};
}

}  // namespace mirel

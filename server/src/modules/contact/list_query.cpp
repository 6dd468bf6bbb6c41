/*
 * Answers a contact list request in two reads, first the matching ids in order and then the rows
 * of those ids. query_contact_list drives it: conditions are built first, since the sort terms
 * depend on the search they produce, and then control goes to the named contacts, the
 * walk-in-first list or an ordinary page. The condition list is shared along the way. Relaxing a
 * search rewrites it in place, so a later count sees the change, while the walk-in paths exclude
 * that customer on a copy and leave the count whole.
 */
#include "modules/contact/list_query.hpp"

#include <algorithm>
#include <cctype>

#include "modules/contact/list_conditions.hpp"
#include "modules/contact/record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {


// The accepted sort texts are the same arrays that the header publishes, and list_sort_terms
// checks columns against the same one, so a new column is added in a single place.
constexpr FieldRule kReconcileRules[] = {
    {.name = "textSearch", .kind = FieldKind::Text, .nullable = true, .max_chars = 250},
    {.name = "requireProvider", .kind = FieldKind::BoolLike, .required = true},
    {.name = "needAll", .kind = FieldKind::BoolLike, .required = true},
    {.name = "groupId", .kind = FieldKind::Number, .nullable = true},
    {.name = "sortBy", .kind = FieldKind::TextOneOf, .nullable = true, .allowed_texts = kContactSortColumns},
    {.name = "sortType", .kind = FieldKind::TextOneOf, .nullable = true, .allowed_texts = kContactSortTypes},
    {.name = "filter", .kind = FieldKind::Object, .required = true},
    {.name = "loadedCount", .kind = FieldKind::WholeCount, .required = true, .max_count = 10000},
};
// The first seven rules are shared by index and only the last differs. Inserting or moving a rule
// above means adjusting these indexes too.
constexpr FieldRule kReconcileItemsRules[] = {
    kReconcileRules[0], kReconcileRules[1], kReconcileRules[2], kReconcileRules[3],
    kReconcileRules[4], kReconcileRules[5], kReconcileRules[6],
    {.name = "identities", .kind = FieldKind::NonEmptyUuidList, .required = true, .max_count = 500},
};

// The relevance of a search: shorter names first for one word; for several,
// whole words (0.06), the whole text (0.2) or both, over the name's length.
SortTerm relevance_term(const ContactTextSearch& search) {
  // With several words the score is divided by the name's length. A name of length 10 that matches
  // both ways scores (0.06 + 0.2) / 10 = 0.026, and one of length 5 with only the words scores
  // 0.06 / 5 = 0.012. MAX and COALESCE keep a null or zero length from spoiling the division. The
  // values follow the placeholders: words first, whole text last.
  if (search.tokens.size() < 2) return contact_column_term("lengthName", false);
  SqlText words = word_match_conditions(search.tokens);
  words.params.emplace_back(search.lowered);
  return SortTerm{"((CASE WHEN " + words.sql +
                      " THEN 0.1 ELSE 0 END) * 0.6 + (CASE WHEN instr(\"textSearch\", ?) >= 1 THEN 0.5 ELSE 0 END) * "
                      "0.4) / MAX(COALESCE(\"lengthName\", 1), 1) DESC",
                  std::move(words.params)};
}

// Sorting by spendMoney DESC for customers gives hasTransaction DESC, spendMoney DESC, updatedAt
// DESC, contactId DESC. A chosen column replaces relevance even during a search, and a column
// without a direction adds no term of its own.
std::vector<SortTerm> list_sort_terms(const ContactListQuery& query, const std::optional<ContactTextSearch>& search) {
  std::vector<SortTerm> front;
  if (search && !query.sort_by) {
    front.push_back(relevance_term(*search));
  } else if (query.sort_by && query.sort_type) {
    const bool desc = is_descending_sort(*query.sort_type);
    const std::string& column = *query.sort_by;
    if (column == "debt") {
      front.push_back(contact_debt_sort_term(desc));
    } else if (column == "updatedAt" || column == "rewardPoint") {
      // These two columns are sorted without the hasTransaction term that the columns below get
      // first.
      front.push_back(contact_column_term(column, desc));
    } else if (std::find(std::begin(kContactSortColumns), std::end(kContactSortColumns), column) !=
               std::end(kContactSortColumns)) {
      // Contacts with transactions come ahead of the rest whichever direction was chosen. The
      // supplier list goes without this grouping.
      if (!query.suppliers_only) front.push_back(contact_column_term("hasTransaction", true));
      front.push_back(contact_column_term(column, desc));
    }
  }
  // These terms close every order. The id settles ties between equal values, so that rows do not
  // drift between pages read by separate statements.
  front.push_back(contact_column_term("updatedAt", true));
  front.push_back(contact_column_term("contactId", true));
  return front;
}

// Any choice that could leave the walk-in customer out, or place it elsewhere, turns the special
// first place off. A search of spaces alone lowers to an empty text and counts as no search. A
// negative page index takes the ordinary path.
bool takes_walk_in_first(const ContactListQuery& query, const std::optional<ContactTextSearch>& search,
                         const ContactListMode& mode) {
  return !query.sort_by && !query.sort_type && query.page_index >= 0 && !query.suppliers_only && query.group == 0 &&
         (!search || search->lowered.empty()) && is_default_contact_filter(query.filter) &&
         !std::holds_alternative<ContactIdentities>(mode);
}

SqlConditionList without_walk_in(const SqlConditionList& list, std::string_view shop_id) {
  // Works on a copy because the caller still counts with the list that includes the walk-in
  // customer. The shop id serves as the contact id to exclude.
  SqlConditionList copy = list;
  set_named_condition(copy, "contactId", "\"contactId\" != ?", {std::string(shop_id)});
  return copy;
}

const std::vector<FieldName> kIdColumn = {"contactId"};

// The first n ids of the walk-in-first list: the walk-in customer's (when
// it exists), then n - 1 others.
Result<std::vector<Json>> walk_in_first_ids(DbConn& conn, std::string_view shop_id, const SqlConditionList& list,
                                            const std::vector<SortTerm>& terms, std::int64_t n) {
  std::vector<Json> rows;
  if (n >= 1) {
    auto walk_in = load_contact_by_id(conn, shop_id, kIdColumn);
    if (!walk_in) return fail(walk_in.error());
    if (!walk_in->is_null()) rows.push_back(std::move(*walk_in));
  }
  // For n = 20 this reads 19 others, the same split as the first page in walk_in_first_page. For n
  // = 1 the walk-in row is all that is asked for, and no list query runs.
  if (n - 1 < 1) return rows;
  auto ids = select_contact_id_page(conn, without_walk_in(list, shop_id), terms, n - 1, std::nullopt);
  if (!ids) return fail(ids.error());
  auto others = load_contacts_in_order(conn, *ids, kIdColumn);
  if (!others) return fail(others.error());
  std::move(others->begin(), others->end(), std::back_inserter(rows));
  return rows;
}

Status count_into(DbConn& conn, const SqlConditionList& list, Json& count) {
  auto n = count_contacts_where(conn, list);
  if (!n) return fail(n.error());
  count = *n;
  return {};
}

// The ids of the list; a multi-word search that found none is relaxed to its
// phrase once (and recounted when `count` is given).
Result<std::vector<std::string>> ids_relaxing_once(DbConn& conn, SqlConditionList& list,
                                                   const std::vector<SortTerm>& terms,
                                                   const std::optional<ContactTextSearch>& search,
                                                   std::optional<std::int64_t> limit,
                                                   std::optional<std::int64_t> offset, Json* count) {
  auto ids = select_contact_id_page(conn, list, terms, limit, offset);
  // The error test stands first, so the ids are looked at only after a successful read. Searches
  // of fewer than two tokens have no "and" entry to relax and return as they are.
  if (!ids || !ids->empty() || !search || search->tokens.size() < 2) return ids;
  // The caller's list itself is changed, and the recount has to follow the change, or the count
  // would describe the stricter search. The sort terms stay those built from the original search.
  relax_contact_word_search(list, search->tokens);
  if (count)
    if (auto ok = count_into(conn, list, *count); !ok) return fail(ok.error());
  return select_contact_id_page(conn, list, terms, limit, offset);
}

// Group, filter, search and role after the base entries, in that order;
// gives the search that was added, if any.
Result<std::optional<ContactTextSearch>> add_list_conditions(DbConn& conn, std::string_view shop_id,
                                                             const ContactListQuery& query, SqlConditionList& list) {
  // Group 0 stands for every group, so it adds no condition.
  if (query.group != 0) set_named_condition(list, "groupId", "\"groupId\" = ?", {query.group});
  apply_contact_filter_conditions(list, query.filter);
  std::optional<ContactTextSearch> search;
  if (query.search && !query.search->empty()) {
    auto added = add_contact_text_search_condition(conn, shop_id, list, *query.search);
    if (!added) return fail(added.error());
    search = std::move(*added);
  }
  if (query.suppliers_only)
    set_named_condition(list, "isSupplier", "\"isSupplier\" = 1", {});
  else
    set_named_condition(list, "isCustomer", "\"isCustomer\" = 1", {});
  // This comes after the role was set and overrides it, so all_roles wins even when suppliers_only
  // is set as well.
  if (query.all_roles) {
    remove_named_condition(list, "isCustomer");
    remove_named_condition(list, "isSupplier");
  }
  return search;
}

}  // namespace

// The spans point at constants that live as long as the program, so callers may keep them.
std::span<const FieldRule> contact_reconcile_query_rules(bool items) {
  if (items) return kReconcileItemsRules;
  return kReconcileRules;
}

ContactListQuery contact_list_query_from_body(const Json& body) {
  ContactListQuery query;
  if (auto text = nonempty_text_member(body, "textSearch")) query.search = normalize_phone_search_text(*text);
  query.suppliers_only = is_json_truthy(member_of(body, "requireProvider"));
  query.all_roles = is_json_truthy(member_of(body, "needAll"));
  const Json* group = member_of(body, "groupId");
  // The group is read for the plain customer list alone. The number is cut toward zero, so 3.7
  // selects group 3, while 0.4 becomes 0 and selects every group.
  if (!query.suppliers_only && !query.all_roles && group) query.group = saturating_trunc_to_i64(read_json_f64(*group));
  const Json* filter = member_of(body, "filter");
  query.filter = filter && filter->is_object() ? *filter : default_contact_filter();
  query.sort_by = nonempty_text_member(body, "sortBy");
  query.sort_type = nonempty_text_member(body, "sortType");
  return query;
}

bool is_descending_sort(std::string_view sort_type) {
  // The length test must come first: std::equal reads as many characters from "desc" as sort_type
  // has. The cast is needed because tolower is undefined for negative char values.
  return sort_type.size() == 4 && std::equal(sort_type.begin(), sort_type.end(), "desc", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

SortTerm contact_debt_sort_term(bool descending) {
  // Debts of 500 against 300 and of 300 against 500 both sort as 200. A null on either side makes
  // the whole expression null, so the nulls placement decides where that contact goes.
  return sort_term_with_nulls("ABS(\"debtFromSeller\" - \"debtFromBuyer\")", descending ? "DESC" : "ASC");
}

Result<Json> load_contact_by_id(DbConn& conn, std::string_view contact_id, const std::vector<FieldName>& columns) {
  auto rows = load_contacts_in_order(conn, {std::string(contact_id)}, columns);
  if (!rows) return fail(rows.error());
  // A missing contact is a successful null, which lets callers tell it from a failed read.
  if (rows->empty()) return Json(nullptr);
  return std::move(rows->front());
}

Result<std::vector<Json>> walk_in_first_page(DbConn& conn, std::string_view shop_id, const SqlConditionList& list,
                                             const std::vector<SortTerm>& terms, std::int64_t page_index,
                                             const std::vector<FieldName>& columns) {
  const SqlConditionList others = without_walk_in(list, shop_id);
  std::vector<Json> rows;
  std::optional<std::int64_t> offset;
  std::int64_t limit = kContactPageSize;
  if (page_index <= 0) {
    auto walk_in = load_contact_by_id(conn, shop_id, columns);
    if (!walk_in) return fail(walk_in.error());
    // The row is added even when it is null, so the first entry of page 0 keeps its meaning for
    // the caller.
    rows.push_back(std::move(*walk_in));
    limit = kContactPageSize - 1;
  } else {
    // The walk-in customer took one place of the first page.
    offset = std::max<std::int64_t>(saturating_page_offset(page_index, kContactPageSize) - 1, 0);
  }
  auto ids = select_contact_id_page(conn, others, terms, limit, offset);
  if (!ids) return fail(ids.error());
  auto found = load_contacts_in_order(conn, *ids, columns);
  if (!found) return fail(found.error());
  std::move(found->begin(), found->end(), std::back_inserter(rows));
  return rows;
}

Result<ContactListResult> query_contact_list(DbConn& conn, std::string_view shop_id, const ContactListQuery& query,
                                             const std::vector<FieldName>& columns, const ContactListMode& mode) {
  SqlConditionList list = contact_base_conditions(shop_id);
  auto search = add_list_conditions(conn, shop_id, query, list);
  if (!search) return fail(search.error());
  const std::vector<SortTerm> terms = list_sort_terms(query, *search);

  // The count starts as null and stays so for named contacts and for pages after the first.
  ContactListResult result{nullptr, {}};
  if (const auto* identities = std::get_if<ContactIdentities>(&mode)) {
    // The ids are added to the other conditions and do not replace them, so a named contact that
    // no longer matches the filter or search is left out of the rows. No limit is set, as the list
    // of ids already bounds the result.
    set_named_condition(list, "contactId", "\"contactId\" IN (SELECT value FROM json_each(?))",
                        {Json(identities->ids).dump()});
    auto ids = ids_relaxing_once(conn, list, terms, *search, std::nullopt, std::nullopt, nullptr);
    if (!ids) return fail(ids.error());
    auto rows = load_contacts_in_order(conn, *ids, columns);
    if (!rows) return fail(rows.error());
    result.rows = std::move(*rows);
    return result;
  }
  const auto* loaded = std::get_if<ContactLoadedCount>(&mode);
  // Only the first page and the reconcile mode pay for a count.
  const bool counted = loaded || query.page_index == 0;
  if (takes_walk_in_first(query, *search, mode)) {
    auto rows = loaded ? walk_in_first_ids(conn, shop_id, list, terms, loaded->n)
                       : walk_in_first_page(conn, shop_id, list, terms, query.page_index, columns);
    if (!rows) return fail(rows.error());
    result.rows = std::move(*rows);
    // Counted on the list that holds the walk-in customer.
    if (counted)
      if (auto ok = count_into(conn, list, result.count); !ok) return fail(ok.error());
    return result;
  }
  // Counted before the ids are read; if the search is then relaxed, ids_relaxing_once overwrites
  // this value through the pointer it gets below. A null pointer keeps an uncounted page from
  // gaining a count that way.
  if (counted)
    if (auto ok = count_into(conn, list, result.count); !ok) return fail(ok.error());
  const std::int64_t limit = loaded ? loaded->n : kContactPageSize;
  const std::int64_t offset = loaded ? 0 : saturating_page_offset(query.page_index, kContactPageSize);
  auto ids = ids_relaxing_once(conn, list, terms, *search, limit, offset, counted ? &result.count : nullptr);
  if (!ids) return fail(ids.error());
  // The reconcile mode returns ids alone, whatever columns the caller passed.
  auto rows = load_contacts_in_order(conn, *ids, loaded ? kIdColumn : columns);
  if (!rows) return fail(rows.error());
  result.rows = std::move(*rows);
  return result;
}

}  // namespace mirel

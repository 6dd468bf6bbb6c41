#pragma once
// The readers and operations of the contact screen's list routes:
// GET /contact/listV44 (a page of 20 and, on the first page, the count),
// POST /contact/listV44/reconcile (the first n ids and the count),
// POST /contact/listV44/reconcile/items (the rows of named contacts) and the
// older GET /contact/list (a page, no count, its own smaller query).
//
// The readers check the query or body before the database lock and answer
// "validate" for the first rule it breaks. The operations run under the
// road's lock without a transaction (they only read) and give the database
// error of any statement unchanged.
#include <cstdint>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "modules/contact/list_query.hpp"
#include "store/db.hpp"

namespace mirel {

// The query of both GET lists: page (a page number from 1), textSearch (up to
// 250 characters), requireProvider and needAll ("true" or "false"), groupId
// (a number), sortBy and sortType (one of their texts), filter (a non-empty
// text); none required, other names ignored. For listV44 the search goes
// through normalize_phone_search_text; the older list keeps it as sent and
// reads no group or filter.
Result<ContactListQuery> read_contact_list_v44_query(const QueryParams& query);
Result<ContactListQuery> read_contact_list_query(const QueryParams& query);

// {contacts: the page's rows (the 35 screen columns, extraAddresses,
// remindTimeReturn, taxInfo), count: the number of matches on the first
// page, null on later ones}.
Result<Json> contact_list_v44(DbConn& conn, const Session& session, const ContactListQuery& query);

struct ContactReconcileInput {
  ContactListQuery query;
  std::int64_t loaded_count = 0;
};
// The body under contact_reconcile_query_rules(false), cut to its named keys.
Result<ContactReconcileInput> check_contact_reconcile_body(Json& body);
// {orderedIdentities: the first loadedCount ids of the list, totalMatched}.
Result<Json> contact_reconcile(DbConn& conn, const Session& session, const ContactReconcileInput& input);

struct ContactReconcileItemsInput {
  ContactListQuery query;
  std::vector<std::string> ids;  // the identities, each once, in their order
};
// The body under contact_reconcile_query_rules(true), cut to its named keys.
Result<ContactReconcileItemsInput> check_contact_reconcile_items_body(Json& body);
// {contacts: the rows of the named contacts the list still matches, in the
// list's order; ids it excludes give no row}.
Result<Json> contact_reconcile_items(DbConn& conn, const Session& session, const ContactReconcileItemsInput& input);

// {contacts: the older list's page (the 35 screen columns)}: the shop's
// active contacts, searched by instr over textSearch as sent, suppliers
// (noSupply >= 1) when asked; the walk-in customer first when unsorted,
// unsearched and not for suppliers.
Result<Json> contact_list(DbConn& conn, const Session& session, const ContactListQuery& query);

}  // namespace mirel

/*
 * Turns the query parameters into one SQL condition list, counts contacts per group under it, and
 * shapes the rows into the answer. The same list serves both the first count and the retry, which
 * relaxes the word search in place before counting again.
 */
#include "modules/contact/group_counts.hpp"

#include <algorithm>

#include "modules/contact/list_conditions.hpp"

namespace mirel {

Result<ContactGroupCountQuery> read_contact_group_count_query(const QueryParams& query) {
  ContactGroupCountQuery out;
  if (const std::string* text = query.get("textSearch"); text && !text->empty())
    out.search = normalize_phone_search_text(*text);
  out.filter = parse_contact_filter(query.get("filter"));
  return out;
}

Result<std::vector<ContactGroupCount>> count_contacts_by_group(DbConn& conn, const SqlConditionList& list) {
  SqlText where = render_contact_where(list);
  // COUNT skips NULL contact ids, which is why the caller looks for a count above 0 and not merely
  // for a row.
  auto st = conn.prepare("SELECT \"groupId\", COUNT(\"contactId\") FROM \"Contacts\" WHERE " + where.sql +
                         " GROUP BY \"groupId\"");
  if (!st) return fail(st.error());
  st->bind_all_static(where.params);
  std::vector<ContactGroupCount> rows;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    ContactGroupCount counted{.count = st->int64(1)};
    // Column 0 is read only when it is not NULL, which keeps contacts without a group apart from a
    // group whose id is 0.
    if (!st->is_null(0)) counted.group_id = st->int64(0);
    rows.push_back(counted);
  }
  return rows;
}

Result<Json> contact_counts_by_group(DbConn& conn, const Session& session, const ContactGroupCountQuery& query) {
  SqlConditionList list = contact_base_conditions(session.shopId);
  set_named_condition(list, "isCustomer", "\"isCustomer\" = 1", {});
  apply_contact_filter_conditions(list, query.filter);
  std::vector<std::string> tokens;
  if (query.search) {
    auto search = add_contact_text_search_condition(conn, session.shopId, list, *query.search);
    if (!search) return fail(search.error());
    tokens = std::move(search->tokens);
  }
  auto rows = count_contacts_by_group(conn, list);
  if (!rows) return fail(rows.error());
  // True for an empty result too, since none_of over no rows holds.
  const bool none_counted =
      std::none_of(rows->begin(), rows->end(), [](const ContactGroupCount& r) { return r.count > 0; });
  // tokens stays empty without a search, so a plain filter that matches nobody is not counted
  // twice.
  if (none_counted && tokens.size() >= 2) {
    relax_contact_word_search(list, tokens);
    rows = count_contacts_by_group(conn, list);
    if (!rows) return fail(rows.error());
  }
  Json info = Json::object();
  std::int64_t total = 0;
  for (const ContactGroupCount& row : *rows) {
    // Rows 3:4 and NULL:2 give {"3":4,"null":2}, and the total line then adds "0":6. The total has
    // to be written after the loop: a group 0 must be summed before its member is overwritten.
    info[row.group_id ? std::to_string(*row.group_id) : std::string("null")] = row.count;
    total += row.count;
  }
  // A group 0 shares its key with the total: it keeps its place.
  info["0"] = total;
  return Json{{"info", std::move(info)}};
}

}  // namespace mirel

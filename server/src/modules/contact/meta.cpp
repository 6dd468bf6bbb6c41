/*
 * Changes group, note, price list, points and labels for many customers in one request. The body
 * check narrows the input to known keys; update_contact_meta then turns meta into SET terms and
 * the chosen customers into a Selection, and run_update joins the two into one UPDATE. Points get
 * an UPDATE of their own ahead of the other columns, and labels are written contact by contact at
 * the end. The order of these steps matters, because a request may change the very columns that
 * choose its customers.
 */
#include "modules/contact/meta.hpp"

#include <algorithm>
#include <string>

#include "http/field_rules.hpp"
#include "modules/contact/record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// build_set_terms reads -1 as subtract, 1 as add and 0 as set to the given value.
constexpr double kPointTypes[] = {-1, 0, 1};
const FieldRule kMetaBodyRules[] = {
    {.name = "contactIds", .kind = FieldKind::UuidList, .required = true, .max_count = 200},
    {.name = "fromGroupId", .kind = FieldKind::Number},
    {.name = "meta", .kind = FieldKind::Object},
};
// pointValue cannot be negative, so the direction of a change comes from pointType alone. A null
// textNote is let through and clears the note.
const FieldRule kMetaRules[] = {
    {.name = "disablePoint", .kind = FieldKind::BoolLike},
    {.name = "groupId", .kind = FieldKind::Number},
    {.name = "textNote", .kind = FieldKind::Text, .nullable = true},
    {.name = "priceListId", .kind = FieldKind::Number},
    {.name = "labelIds", .kind = FieldKind::UuidList},
    {.name = "pointType", .kind = FieldKind::NumberOneOf, .allowed = kPointTypes},
    {.name = "pointValue", .kind = FieldKind::NonNegativeNumber},
};

// One "column = expression" of the UPDATE with the expression's values.
struct SetTerm {
  std::string_view column;
  // This goes into the SQL text as it stands, so it must be fixed text from this code; request
  // values belong in params, one for each question mark.
  std::string expression;
  std::vector<SqlValue> params;
};

// A later term of a column replaces the earlier one.
void put_term(std::vector<SetTerm>& terms, SetTerm term) {
  std::erase_if(terms, [&](const SetTerm& t) { return t.column == term.column; });
  terms.push_back(std::move(term));
}

// Just the boolean true and the text "true" switch on; the number 1 and the text "1" count as off.
bool is_on(const Json& flag) { return flag == true || flag == "true"; }

// A group id: the number 0 means group 1; anything else is cut to an integer
// (so the text "0" stays 0).
std::int64_t group_id_of(const Json& value) {
  if (value.is_number() && value.get<double>() == 0) return 1;
  return saturating_trunc_to_i64(read_json_f64(value));
}

std::vector<SetTerm> build_set_terms(const Json& meta) {
  std::vector<SetTerm> terms;
  // Keys without a branch here add no term: labelIds is handled by replace_labels, and the point
  // keys are read together after the loop.
  for (auto it = meta.begin(); it != meta.end(); ++it) {
    const Json& v = it.value();
    if (it.key() == "groupId") put_term(terms, {"groupId", "?", {group_id_of(v)}});
    if (it.key() == "textNote")
      put_term(terms, {"textNote", "?", {v.is_null() ? SqlValue() : SqlValue(json_text_whole_as_integer_or_undefined(&v))}});
    if (it.key() == "priceListId") put_term(terms, {"priceListId", "?", {saturating_trunc_to_i64(read_json_f64(v))}});
    if (it.key() == "disablePoint") put_term(terms, {"disablePoint", "?", {std::int64_t{is_on(v) ? 1 : 0}}});
  }
  if (meta.contains("pointType")) {
    const double value = number_field(meta, "pointValue");
    const double type = read_json_f64(meta.at("pointType"));
    // MAX keeps the balance from going below 0: 30 points with type -1 and value 50 give 0, with
    // type 1 they give 80, and with type 0 the balance is simply 50.
    const char* expression = type == 1    ? "MAX(\"rewardPoint\" + ?, 0)"
                             : type == -1 ? "MAX(\"rewardPoint\" - ?, 0)"
                                          : "?";
    put_term(terms, {"rewardPoint", expression, {value}});
  }
  if (meta.contains("disablePoint")) {
    // disablePoint overrides a point change in the same request. Switched on, it sets the balance
    // to 0; switched off, it drops the change and leaves the balance alone.
    std::erase_if(terms, [](const SetTerm& t) { return t.column == "rewardPoint"; });
    if (is_on(meta.at("disablePoint"))) put_term(terms, {"rewardPoint", "?", {std::int64_t{0}}});
  }
  return terms;
}

// The chosen customers as SQL conditions with their values.
struct Selection {
  std::string sql;
  std::vector<SqlValue> params;
};

Selection select_customers(const Session& session, const Json& body) {
  // The values in params must stay in the order of the question marks in sql, with the shop id
  // first.
  Selection s{"\"shopId\" = ? AND \"active\" = 1 AND \"isCustomer\" = 1 AND ", {session.shopId}};
  const Json& ids = body.at("contactIds");
  if (!ids.empty()) {
    // The ids are bound as one JSON array, so a list of any length needs a single placeholder.
    s.sql += "\"contactId\" IN (SELECT value FROM json_each(?))";
    s.params.emplace_back(dump_json(ids));
  } else {
    s.sql += "\"groupId\" = ?";
    // fromGroupId must be present here; update_contact_meta returns early when both it and the ids
    // are missing. The zero test comes after the cut, so 0.5 also means group 1.
    const std::int64_t group = saturating_trunc_to_i64(read_json_f64(body.at("fromGroupId")));
    s.params.emplace_back(group == 0 ? std::int64_t{1} : group);
  }
  return s;
}

Status run_update(DbConn& conn, const std::vector<SetTerm>& terms, const std::string& now, const Selection& where,
                  std::string_view extra_condition) {
  std::string sql = "UPDATE " + quote_identifier(kContactsTable) + " SET ";
  std::vector<SqlValue> params;
  for (const SetTerm& term : terms) {
    sql += quote_identifier(term.column) + " = " + term.expression + ", ";
    params.insert(params.end(), term.params.begin(), term.params.end());
  }
  // Each term ends in a comma, so updatedAt has to follow; it also keeps the statement valid when
  // there are no terms. The values are bound in the same sequence: terms, time, then selection.
  // extra_condition has no place for values of its own.
  sql += "\"updatedAt\" = ? WHERE " + where.sql;
  sql += extra_condition;
  params.emplace_back(now);
  params.insert(params.end(), where.params.begin(), where.params.end());
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  st->bind_all(params);
  return st->run();
}

Result<std::vector<std::string>> selected_ids(DbConn& conn, const Selection& where) {
  auto st = conn.prepare("SELECT \"contactId\" FROM " + quote_identifier(kContactsTable) + " WHERE " + where.sql);
  if (!st) return fail(st.error());
  st->bind_all(where.params);
  std::vector<std::string> ids;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) return ids;
    ids.push_back(st->text(0));
  }
}

Status replace_labels(DbConn& conn, const std::vector<std::string>& ids, const Json& labels) {
  const Model& model = lookup_model(kContactsTable);
  const Field* field = find_label_ids_entry(model.fields);
  // If the model has no labelIds field, the labels are skipped and the call succeeds.
  if (!field) return {};
  for (const std::string& id : ids)
    if (auto written = update_json_field(conn, model, id, *field, labels); !written) return written;
  return {};
}

}  // namespace

const Field* find_label_ids_entry(const std::vector<Field>& fields) {
  auto it = std::find_if(fields.begin(), fields.end(), [](const Field& f) { return f.name == "labelIds"; });
  // The pointer refers into the caller's vector and is valid only while that vector lives
  // unchanged.
  return it == fields.end() ? nullptr : &*it;
}

Result<Json> check_update_meta_body(Json& body) {
  if (auto ok = trim_and_check_fields(body, kMetaBodyRules); !ok) return fail(ok.error());
  if (!body.contains("meta")) return fail(make_invalid_data_error("Thiếu meta"));
  Json& meta = body["meta"];
  const std::size_t sent = meta.size();
  if (auto ok = trim_and_check_fields(meta, kMetaRules); !ok) return fail(ok.error());
  // The check cuts meta to its named keys, so a smaller size means that an unknown key was sent,
  // and the request is refused.
  if (meta.size() != sent) return fail_code("validate");
  return std::move(body);
}

Result<Json> update_contact_meta(DbConn& conn, const Session& session, const Json& body) {
  const Json& meta = body.at("meta");
  const Json* from_group = member_of(body, "fromGroupId");
  // An empty id list falls back to the group; with no group or a negative one nothing is chosen,
  // and the call succeeds without a write.
  if (body.at("contactIds").empty() && (!from_group || read_json_f64(*from_group) < 0)) return Json::object();
  std::vector<SetTerm> terms = build_set_terms(meta);
  const Json* labels = member_of(meta, "labelIds");
  if (terms.empty() && !labels) return Json::object();

  // One time is used for both UPDATEs, so a contact touched by each gets the same updatedAt.
  const std::string now = format_now_iso();
  const Selection where = select_customers(session, body);
  std::vector<std::string> labelled;
  if (labels) {
    // The ids are read before any UPDATE. With fromGroupId 2 and a new groupId 5, the same
    // selection run afterwards would no longer find the moved contacts.
    auto ids = selected_ids(conn, where);
    if (!ids) return fail(ids.error());
    labelled = std::move(*ids);
  }
  // The balance changes only where points were on before this request: its
  // own UPDATE, ahead of the one that may switch them off.
  auto reward = std::find_if(terms.begin(), terms.end(), [](const SetTerm& t) { return t.column == "rewardPoint"; });
  if (reward != terms.end()) {
    if (auto ok = run_update(conn, {*reward}, now, where, " AND \"disablePoint\" = 0"); !ok) return fail(ok.error());
    terms.erase(reward);
  }
  // Labels alone still need this UPDATE to set updatedAt. When points were the sole change it is
  // skipped, so customers with points off keep their old time.
  if (!terms.empty() || labels)
    if (auto ok = run_update(conn, terms, now, where, ""); !ok) return fail(ok.error());
  if (labels)
    if (auto ok = replace_labels(conn, labelled, *labels); !ok) return fail(ok.error());
  return Json::object();
}

}  // namespace mirel

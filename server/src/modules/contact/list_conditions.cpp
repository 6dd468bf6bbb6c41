/*
 * Turns a contact list request into named SQL conditions with bound values, and runs the reads
 * that use them. The builders write into one SqlConditionList, where a name holds a single
 * condition, so setting it again replaces the earlier one. The select and the count render that
 * list afresh on each call, so a change made between two statements shows in the next one.
 * Building conditions reads the database in just one case, an accented search that has to scan
 * names.
 */
#include "modules/contact/list_conditions.hpp"

#include <algorithm>
#include <limits>

#include "modules/contact/record.hpp"
#include "schema/model.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/sql_identifier.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::string_view kInstrSearchText = "instr(\"textSearch\", ?) > 0";

// True for an empty text as well, so both callers check the length before they rely on it.
bool all_ascii_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The national form of a number written with the country code `prefix`
// and nine digits after it, or none.
std::optional<std::string> national_after(std::string_view compact, std::string_view prefix) {
  // The length is checked first, so a longer or shorter number is left alone. "+84912345678" has 3
  // + 9 bytes and gives "0912345678"; "+840912345678" has 13 and gives none.
  if (compact.size() != prefix.size() + 9 || !compact.starts_with(prefix)) return std::nullopt;
  std::string_view rest = compact.substr(prefix.size());
  if (!all_ascii_digits(rest)) return std::nullopt;
  return "0" + std::string(rest);
}

// The ids of the shop's active contacts whose lower-cased name holds the
// lowered text, as a compact JSON array of texts.
Result<std::string> contact_ids_with_name_holding(DbConn& conn, std::string_view shop_id, std::string_view lowered) {
  // Names are compared here and not in SQL because SQLite's own lower() folds ASCII letters only,
  // which would miss accented capitals. The cost is a read of every active contact of the shop.
  auto st = conn.prepare("SELECT \"contactId\", \"fullName\" FROM \"Contacts\" WHERE \"shopId\" = ? AND \"active\" = 1");
  if (!st) return fail(st.error());
  st->bind(1, shop_id);
  Json ids = Json::array();
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    // A contact without a name cannot match, so it is passed over before its text is read.
    if (st->is_null(1)) continue;
    if (lower_case_full(st->text_view(1)).find(lowered) != std::string::npos) ids.push_back(st->text(0));
  }
  return ids.dump();
}

}  // namespace

// ---- the condition list ----

SqlConditionList contact_base_conditions(std::string_view shop_id) {
  SqlConditionList list;
  set_named_condition(list, "shopId", "\"shopId\" = ?", {std::string(shop_id)});
  set_named_condition(list, "active", "\"active\" = 1", {});
  return list;
}

SqlText render_contact_where(const SqlConditionList& list) {
  SqlText out = render_condition_fragments(list);
  // Callers append this text straight after WHERE, so an empty list still has to yield an
  // expression.
  if (out.sql.empty()) out.sql = "1";
  return out;
}

SortTerm contact_column_term(std::string_view column, bool descending) {
  return sort_term_with_nulls_in_lists(quote_identifier(column), descending ? "DESC" : "ASC");
}

// ---- the request ----

Result<Json> query_to_checked_object(const QueryParams& query, std::span<const FieldRule> rules) {
  Json request = Json::object();
  // The parameters are copied in as texts before the check, so the rules see "20" and not 20; a
  // rule that wants a number has to read it from text.
  for (const auto& [name, value] : query.first) request[name] = value;
  if (auto ok = trim_and_check_fields(request, rules); !ok) return fail(ok.error());
  return request;
}

std::int64_t contact_page_index(const Json& request) {
  const Json* page = member_of(request, "page");
  const double n = page ? read_json_f64(*page) : 0.0;
  if (n == 0) return 0;
  // Truncation comes before the subtraction: 2.9 becomes 2 and gives index 1. The smallest 64-bit
  // value is returned as it is, because taking 1 from it would overflow a signed integer.
  const std::int64_t whole = saturating_trunc_to_i64(n);
  return whole == std::numeric_limits<std::int64_t>::min() ? whole : whole - 1;
}

Json default_contact_filter() {
  return Json{{"labels", Json::array()}, {"setLabel", nullptr}, {"setReward", nullptr}, {"priceListIds", Json::array()}};
}

Json parse_contact_filter(const std::string* text) {
  if (!text || text->empty()) return default_contact_filter();
  // The false argument turns parse exceptions off; bad JSON comes back as a discarded value. An
  // object is returned as sent, so its members may be missing or of another type, and the readers
  // below have to allow for that.
  Json parsed = Json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return default_contact_filter();
  return parsed;
}

bool is_default_contact_filter(const Json& filter) {
  auto absent_or_null = [&](std::string_view key) {
    const Json* v = member_of(filter, key);
    return !v || v->is_null();
  };
  return absent_or_null("setReward") && absent_or_null("setLabel") && !has_array_items(member_of(filter, "labels")) &&
         !has_array_items(member_of(filter, "priceListIds"));
}

void apply_contact_filter_conditions(SqlConditionList& list, const Json& filter) {
  if (const Json* ids = nonempty_array_member(filter, "priceListIds")) {
    std::vector<SqlValue> values;
    for (const Json& id : *ids) values.emplace_back(read_json_f64(id));
    // The SQL is built before the values are moved away, since the number of placeholders comes
    // from their count.
    std::string sql = "\"priceListId\" IN (" + make_sql_placeholders(values.size()) + ")";
    set_named_condition_owned(list, "priceListId", std::move(sql), std::move(values));
  }
  // The flag is inverted because the column records that points are disabled: setReward true binds
  // 0, and false binds 1.
  if (const Json* reward = member_of(filter, "setReward"); reward && !reward->is_null())
    set_named_condition(list, "disablePoint", "\"disablePoint\" = ?",
                        {std::int64_t{is_value_truthy(*reward) ? 0 : 1}});
  if (const Json* label = member_of(filter, "setLabel");
      label && ((label->is_boolean() && !label->get<bool>()) || (label->is_number() && label->get<double>() == 0)))
    set_named_condition(list, "labelIds", "COALESCE(\"labelIds_n\", 0) IN (0, -1)", {});
  // This step must stay after setLabel. Both use the name "labelIds", so with setLabel false and
  // labels [3] the chosen labels win; in the other order the no-label condition would.
  if (const Json* labels = nonempty_array_member(filter, "labels")) {
    std::vector<SqlValue> values;
    for (const Json& label : *labels) values.emplace_back(json_text_whole_as_integer(label));
    std::string sql = "EXISTS (SELECT 1 FROM " + build_side_table_ref(lookup_model(kContactsTable), "labelIds") +
                      " AND \"value\" IN (" + make_sql_placeholders(values.size()) + "))";
    set_named_condition_owned(list, "labelIds", std::move(sql), std::move(values));
  }
}

// ---- search ----

std::optional<std::string> normalize_phone_search_text(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::string_view trimmed = trim_unicode_whitespace(*text);
  // A text of nothing but whitespace is handed back as it came, not as an empty text.
  if (trimmed.empty()) return text;
  std::string compact;
  // The text is walked by code point, so a whitespace character of several bytes is dropped whole
  // and not split.
  for (char32_t c : utf8_to_u32(trimmed)) {
    if (is_unicode_whitespace(c) || c == U'(' || c == U')' || c == U'.' || c == U'-') continue;
    compact += u32_to_utf8(std::u32string_view(&c, 1));
  }
  // "0084912345678" becomes "+84912345678" here, which lets the next test handle both
  // international forms.
  if (compact.starts_with("0084")) compact.replace(0, 4, "+84");
  if (auto national = national_after(compact, "+84")) return national;
  if (auto national = national_after(compact, "84")) return national;
  // A number already in national form loses its separators: "(091) 234-5678" gives "0912345678".
  // Anything that fits no form falls through and keeps its spaces and punctuation.
  if (compact.size() == 10 && compact.starts_with('0') && all_ascii_digits(compact)) return compact;
  return text;
}

Result<ContactTextSearch> add_contact_text_search_condition(DbConn& conn, std::string_view shop_id,
                                                            SqlConditionList& list, std::string_view text) {
  ContactTextSearch search;
  search.lowered = std::string(trim_unicode_whitespace(lower_case_full(text)));
  const std::string normalized = normalize_search_text({std::string_view(search.lowered)});
  search.tokens = search_tokens(lower_case_full(trim_unicode_whitespace(normalized)));
  if (search.tokens.size() >= 2) {
    // The placeholders of the words come first in the SQL, so the whole text is appended as the
    // last value. Rendering wraps each fragment in parentheses, which keeps this OR from widening
    // the shop and active conditions.
    SqlText words = word_match_conditions(search.tokens);
    words.params.emplace_back(search.lowered);
    set_named_condition_owned(list, "and", "(" + words.sql + ") OR " + std::string(kInstrSearchText),
                              std::move(words.params));
    return search;
  }
  // Equality means the typed word is already in search form, so the textSearch column can be
  // matched directly. A word that differs is looked up in the real names, which keeps its accents
  // significant.
  if (normalized == search.lowered) {
    set_named_condition(list, "textSearch", kInstrSearchText, {search.lowered});
    return search;
  }
  auto ids = contact_ids_with_name_holding(conn, shop_id, search.lowered);
  if (!ids) return fail(ids.error());
  // The ids travel as one JSON value, so a large number of matches does not run into SQLite's
  // limit on bound parameters.
  set_named_condition(list, "fullName", "\"contactId\" IN (SELECT value FROM json_each(?))", {std::move(*ids)});
  return search;
}

SqlText word_match_conditions(const std::vector<std::string>& tokens) {
  SqlText out;
  for (const auto& token : tokens) {
    if (!out.sql.empty()) out.sql += " AND ";
    // The added spaces let a word match at either end of the text. The token "an" is bound as " an
    // ": it is found in " tran an " but not in " tran ". COALESCE makes a null column a plain
    // miss.
    out.sql += "instr(' ' || COALESCE(\"textSearch\", '') || ' ', ?) > 0";
    out.params.emplace_back(" " + token + " ");
  }
  return out;
}

void relax_contact_word_search(SqlConditionList& list, const std::vector<std::string>& tokens) {
  // The phrase is looser at its edges than whole words: "an" and "binh" become "an binh", which
  // also matches inside "hoan binhson". The words were joined by AND, so leaving the old entry in
  // place would keep the result as narrow as before.
  remove_named_condition(list, "and");
  set_named_condition(list, "textSearch", kInstrSearchText, {join_with_spaces(tokens)});
}

// ---- statements ----

Result<std::vector<std::string>> select_contact_id_page(DbConn& conn, const SqlConditionList& list,
                                                        const std::vector<SortTerm>& terms,
                                                        std::optional<std::int64_t> limit,
                                                        std::optional<std::int64_t> offset) {
  SqlText where = render_contact_where(list);
  SqlText order = render_order_by(terms);
  // A negative offset can come from a page value below 1, so it is raised to the first row here.
  // The WHERE values are bound before those of ORDER BY, following the order of the placeholders
  // in the statement.
  if (offset) offset = std::max<std::int64_t>(*offset, 0);
  std::string sql = "SELECT \"contactId\" FROM \"Contacts\" WHERE " + where.sql + order.sql + render_limit_offset(limit, offset);
  where.params.insert(where.params.end(), std::make_move_iterator(order.params.begin()),
                      std::make_move_iterator(order.params.end()));
  return query_string_column(conn, sql, where.params);
}

Result<std::vector<Json>> load_contacts_in_order(DbConn& conn, const std::vector<std::string>& ids,
                                                 const std::vector<FieldName>& columns) {
  return load_rows_in_key_order(conn, kContactsTable, "contactId", ids, columns);
}

Result<std::int64_t> count_contacts_where(DbConn& conn, const SqlConditionList& list) {
  SqlText where = render_contact_where(list);
  auto st = conn.prepare("SELECT COUNT(*) FROM \"Contacts\" WHERE " + where.sql);
  if (!st) return fail(st.error());
  st->bind_all_static(where.params);
  auto row = st->step();
  if (!row) return fail(row.error());
  // COUNT(*) yields one row even when nothing matches, so a missing row is reported as a database
  // error and not as a count of 0.
  if (!*row) return fail(ApiError::db(DbError{SQLITE_DONE, "Query returned no rows"}));
  return st->int64(0);
}

}  // namespace mirel

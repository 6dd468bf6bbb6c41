/*
 * Turns the query texts of the pay book routes into checked JSON, then into filters, an order and
 * a page of PayBooks rows, and wraps the rows as a reply. The check functions run first, and the
 * reads lean on them: they use the members without testing their form again. Each read hands the
 * session's shopId to the store, so the shop is never taken from the query. Helpers in the unnamed
 * namespace build the filters and the order; contacts are attached after the rows are read, so
 * only the rows of the page are looked up.
 */
#include "modules/money/paybook_reads.hpp"

#include <array>

#include "http/field_rules.hpp"
#include "modules/money/display_text.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/money_util.hpp"
#include "modules/money/paybook_entries.hpp"
#include "modules/orders/query_json.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using K = FieldKind;
// The two kinds that raise a debt, the only ones list_remaining_pay_books can be asked for.
constexpr double kRemainTypes[] = {1, 2};
// sortBy and sortType are only held to be non-empty here; check_pay_book_list_query tests their
// words afterwards.
constexpr FieldRule kPayBookListRules[] = {
    {"page", K::AnyPageNumber, false, false},
    {"type", K::Number, false, false},
    {"textSearch", K::NonEmptyText, false, false},
    {"startTime", K::Time, false, false},
    {"endTime", K::Time, false, false},
    {"sortBy", K::NonEmptyText, false, false},
    {"sortType", K::NonEmptyText, false, false},
};
// contactId has to stay required: list_customer_pay_books reads it with query["contactId"] on a
// const object, which is undefined for a missing key.
constexpr FieldRule kCustomerRules[] = {{"contactId", K::NonEmptyText, true, false}};
// contactId is optional here, since leaving it out asks for the open entries that have no contact.
constexpr FieldRule kRemainRules[] = {
    {"contactId", K::NonEmptyText, false, false},
    {.name = "type", .kind = K::NumberOneOf, .required = false, .allowed = kRemainTypes}};
// requireCount takes any non-empty text, but only "no" changes the reply.
constexpr FieldRule kRecordRules[] = {
    {"requireCount", K::NonEmptyText, false, false},
    {"page", K::AnyPageNumber, false, false},
    {"textSearch", K::NonEmptyText, false, false},
    {"startTime", K::Time, false, false},
    {"endTime", K::Time, false, false},
};

// A missing value passes, so optional members need no test by the caller. The comparison is exact:
// "desc" does not match "DESC".
bool is_one_of_texts(const Json* value, std::string_view a, std::string_view b) {
  return !value || *value == Json(a) || *value == Json(b);
}

// The LIKE condition of a search text that is not blank, as the query holds it.
void add_text_search(std::vector<StoreFilter>& filters, const Json& query) {
  // The trimmed copy only decides whether there is anything to search for; the filter is given the
  // text with its outer spaces. A text of spaces alone adds no condition.
  std::string text = text_member(query, "textSearch");
  if (!trim_unicode_whitespace(text).empty()) filters.push_back(StoreFilter::Like("textSearch", text));
}

// The query's type names a group, not the type stored in the row. Groups 1 and 2 take one kind of
// debt, paid or not; 5 and 6 add remain > 0. With type=5 the list holds the kContactOwesShop
// entries that still have something to pay. Another number, or a value that reads as 0, adds no
// condition, so the list then shows every type, payments included.
void add_type_group(std::vector<StoreFilter>& filters, const Json& query) {
  const Json* type = member_of(query, "type");
  if (!type) return;
  switch (read_integer_or_zero(*type)) {
    case 1:
      filters.push_back(StoreFilter::Eq("type", kShopOwesContact));
      break;
    case 2:
      filters.push_back(StoreFilter::Eq("type", kContactOwesShop));
      break;
    // The open groups run the other way round from the plain ones: 5 is the open part of 2, and 6
    // the open part of 1.
    case 5:
      filters.push_back(StoreFilter::Eq("type", kContactOwesShop));
      filters.push_back(StoreFilter::Gt("remain", 0));
      break;
    case 6:
      filters.push_back(StoreFilter::Eq("type", kShopOwesContact));
      filters.push_back(StoreFilter::Gt("remain", 0));
      break;
    default:
      break;
  }
}

// The list's index by remain. It leads with remain so that SQLite, which
// plans without statistics, never takes it for the reads of one contact's
// open debts (a range on remain after the shop would look cheaper to it than
// their contact's index, and would change the order of their ties); the
// list names it. It holds the shop and the type, so a page's keys come from
// it alone.
const std::vector<FieldName> kByRemainIndex = {"remain", "referFromId", "shopId", "type"};

// The list's order, and the index it is read on. The last terms give entries
// that tie on the asked terms the order the list has always shown them in:
// by remain, by referFromId (nulls first) then as written; by time, as
// written in the direction of time (on the (shopId, time) index).
StoreQuery list_query(const Json& query) {
  const StoreOrder by_reference{.field = "referFromId", .nulls_lowest = true};
  const Json* by = member_of(query, "sortBy");
  const Json* dir = member_of(query, "sortType");
  // Both members are needed for a chosen order. sortBy=time without sortType still gives the
  // default, the largest remain first.
  if (!by || !dir) return {.order = {{"remain", true}, by_reference, row_id_order(false)}, .index = kByRemainIndex};
  bool desc = *dir == Json("DESC");
  // The row id turns with the time so that ties follow the same direction, while remain stays
  // descending both ways.
  if (*by == Json("time")) return {.order = {{"time", desc}, {"remain", true}, row_id_order(desc)}};
  // After the check only "remain" gets here. Its ties go by the newest time in both directions,
  // before the reference and the row id.
  return {.order = {{"remain", desc}, {"time", true}, by_reference, row_id_order(false)}, .index = kByRemainIndex};
}

// The retained-change source of an entry a sale's kept excess money made.
Status add_retained_change_source(DbConn& conn, const Session& session, Json& entry) {
  std::int64_t type = integer_field(entry, "type");
  // Only these two types can stem from kept change, so other entries are spared the order query.
  if (!truthy_field(entry, "orderId") || (type != kContactPaysShop && type != kShopOwesContact)) return {};
  // The contact must match as well as the order, so an entry whose contact differs from the
  // order's gets no source.
  auto order = select_first_row(
      conn, "SellOrders",
      {StoreFilter::Eq("shopId", Json(session.shopId)), StoreFilter::Eq("orderId", field_or_null(entry, "orderId")),
       StoreFilter::Eq("contactId", field_or_null(entry, "contactId"))});
  if (!order) return fail(order.error());
  // An order that is not found is no failure: the entry is shown without retainedChangeSource.
  if (!*order) return {};
  const Json& rc = field_or_null(field_or_null(**order, "extraInfo"), "retainedChange");
  const Json& id = field_or_null(entry, "payBookId");
  const Json* credit = member_of(rc, "payBookId");
  const Json* repay = member_of(rc, "debtPaymentId");
  // Belonging to the order is not enough; its retainedChange must name this very entry, either as
  // the credit or as the debt payment. With payBookId "A" and debtPaymentId "B", entries "A" and
  // "B" get the source, and another entry "C" of the same order does not. The pointer tests come
  // first because either id may be missing.
  if (!(credit && *credit == id) && !(repay && *repay == id)) return {};
  Json source = Json::object();
  source["orderId"] = field_or_null(**order, "orderId");
  source["orderCode"] = order_code_for_pay_book(**order);
  source["cashBookId"] = field_or_null(rc, "cashBookId");
  source["status"] = field_or_null(rc, "status");
  entry["retainedChangeSource"] = std::move(source);
  return {};
}

// Takes the result by value so the rows can be moved into the reply; a store error passes through
// as it came.
Result<Json> paybooks_reply(Result<std::vector<Json>> rows) {
  if (!rows) return fail(rows.error());
  return Json{{"paybooks", rows_to_array(std::move(*rows))}};
}

}  // namespace

Json rows_to_array(std::vector<Json>&& rows) {
  Json out = Json::array();
  // Each row is left moved-from, so callers must finish with the rows, contacts included, before
  // this call.
  for (Json& row : rows) out.push_back(std::move(row));
  return out;
}

Status attach_pay_book_contacts(DbConn& conn, std::vector<Json>& rows) {
  return attach_related_records(conn, rows, "Contact", "Contacts", "contactId", "contactId",
                                {"phone", "fullName", "contactId"});
}

Result<Json> check_pay_book_list_query(const QueryParams& query) {
  auto checked = pick_checked_fields(convert_query_to_json(query), kPayBookListRules);
  if (!checked) return checked;
  // The field rules cannot express a list of allowed words, so this runs on their output. It also
  // guards list_query, which would take an unknown sortBy as "remain" and an unknown sortType as
  // ascending.
  if (!is_one_of_texts(member_of(*checked, "sortBy"), "remain", "time") ||
      !is_one_of_texts(member_of(*checked, "sortType"), "DESC", "ASC"))
    return fail_code("validate");
  return checked;
}
Result<Json> check_customer_pay_books_query(const QueryParams& query) {
  return pick_checked_fields(convert_query_to_json(query), kCustomerRules);
}
Result<Json> check_remain_query(const QueryParams& query) {
  return pick_checked_fields(convert_query_to_json(query), kRemainRules);
}
Result<Json> check_pay_book_record_query(const QueryParams& query) {
  return pick_checked_fields(convert_query_to_json(query), kRecordRules);
}

Result<Json> list_pay_books(DbConn& conn, const Session& session, const Json& query) {
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", Json(session.shopId))};
  add_type_group(filters, query);
  add_text_search(filters, query);
  StoreQuery page = list_query(query);
  page.limit = kMoneyPageSize;
  // The offset saturates, so a huge page number asks for a page past the end instead of
  // overflowing.
  page.offset = saturating_page_offset(page_index_from_query(query), kMoneyPageSize);
  page.filters = std::move(filters);
  auto rows = select_page(conn, "PayBooks", std::move(page));
  if (!rows) return fail(rows.error());
  if (auto st = attach_pay_book_contacts(conn, *rows); !st) return fail(st.error());
  return paybooks_reply(std::move(rows));
}

Result<Json> list_customer_pay_books(DbConn& conn, const Session& session, const Json& query) {
  // The order is the exact reverse of the chain (time, createdAt, payBookId) along which
  // debtAmount is accumulated. Entries that share a time therefore still appear in step with their
  // running balances; changing one order without the other would break that.
  return paybooks_reply(select_rows(
      conn, "PayBooks",
      StoreQuery{.limit = 10000,
                 .offset = 0,
                 .filters = {StoreFilter::Eq("shopId", Json(session.shopId)),
                             StoreFilter::Eq("contactId", query["contactId"]), StoreFilter::Eq("aliveStatus", kAlive)},
                 .order = {{"time", true}, {"createdAt", true}, {"payBookId", true}}}));
}

Result<Json> list_remaining_pay_books(DbConn& conn, const Session& session, const Json& query) {
  // Left empty when the query has no type, which puts no type restriction on the search.
  std::optional<Json> type;
  if (const Json* t = member_of(query, "type")) type = *t;
  return paybooks_reply(find_open_debts(conn, session.shopId, field_or_null(query, "contactId"), type));
}

Result<Json> pay_book_detail(DbConn& conn, const Session& session, const std::string& pay_book_id) {
  auto entry = load_pay_book_with_contact(conn, pay_book_id, session.shopId);
  if (!entry) return fail(entry.error());
  // The lookup is bound to the session's shop, so an id that belongs to another shop gets this
  // same answer as an unknown one.
  if (!*entry) return fail_code("NOT_EXIST_DEBT");
  if (auto st = add_retained_change_source(conn, session, **entry); !st) return fail(st.error());
  return Json{{"paybook", std::move(**entry)}};
}

Result<Json> pay_book_record(DbConn& conn, const Session& session, const Json& query) {
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", Json(session.shopId)),
                                      StoreFilter::Eq("aliveStatus", kAlive)};
  // Both bounds are inclusive. They are normalized to the canonical time text so that they compare
  // with the stored times in the same form.
  if (const Json* start = member_of(query, "startTime"))
    filters.push_back(StoreFilter::Ge("time", normalize_time_or_keep(*start)));
  if (const Json* end = member_of(query, "endTime"))
    filters.push_back(StoreFilter::Le("time", normalize_time_or_keep(*end)));
  add_text_search(filters, query);
  Json count = nullptr;
  // A missing requireCount reads as null, which differs from "no", so the count is made unless it
  // is expressly declined.
  if (field_or_null(query, "requireCount") != Json("no")) {
    // Has to come before the page query, which moves the filters away. Sharing them keeps
    // countTotal in line with the conditions of the page.
    auto n = count_rows_where(conn, "PayBooks", filters);
    if (!n) return fail(n.error());
    count = *n;
  }
  auto rows = select_rows(conn, "PayBooks",
                          StoreQuery{.limit = kMoneyPageSize,
                                     .offset = saturating_page_offset(page_index_from_query(query), kMoneyPageSize),
                                     .filters = std::move(filters),
                                     .order = {{"time", true}, {"createdAt", true}, {"payBookId", true}}});
  if (!rows) return fail(rows.error());
  if (auto st = attach_pay_book_contacts(conn, *rows); !st) return fail(st.error());
  Json reply = Json::object();
  reply["paybooks"] = rows_to_array(std::move(*rows));
  reply["countTotal"] = std::move(count);
  return reply;
}

}  // namespace mirel

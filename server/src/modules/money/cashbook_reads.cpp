/*
 * Looks up CashBooks rows of one shop, either a single entry by id or a page of a time range. The
 * single entry is enriched with its contact and, where it applies, the retained change of its
 * sale. For the list, the query is first checked into an object of texts; its range, filter lists
 * and search text then become one set of conditions. The count and the page both use that set, so
 * the two describe the same entries.
 */
#include "modules/money/cashbook_reads.hpp"

#include <utility>
#include <vector>

#include "base/json_text.hpp"
#include "http/field_rules.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/money/money_util.hpp"
#include "modules/money/paybook_reads.hpp"
#include "modules/orders/list_conditions.hpp"
#include "modules/orders/query_json.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using K = FieldKind;
constexpr FieldRule kCashListRules[] = {
    {"page", K::AnyPageNumber, false, false},         {"textSearch", K::NonEmptyText, false, false},
    {"startTime", K::Time, true, false},       {"endTime", K::Time, true, false},
    {"filter", K::NonEmptyText, false, false},
};

// Filter key -> column, in the order the conditions are added.
constexpr std::pair<std::string_view, std::string_view> kFilterColumns[] = {
    {"employee", "employeeId"},  {"type", "type"}, {"classifyIds", "classifyId"}, {"typeOfMoneyIds", "typeOfMoneyId"},
    {"contactIds", "contactId"},
};

// The filter text's lists as IN conditions; text that is no JSON object adds none.
void add_filter_conditions(std::vector<StoreFilter>& filters, const Json& query) {
  const Json* text = member_of(query, "filter");
  if (!text || !text->is_string()) return;
  auto parsed = parse_json_text(trim_unicode_whitespace(text->get_ref<const std::string&>()));
  if (!parsed || !parsed->is_object()) return;
  for (const auto& [key, column] : kFilterColumns) {
    const Json* list = member_of(*parsed, key);
    // An empty list means no restriction, not no match: {"type": [1], "contactIds": []} adds only
    // type IN (1). Keys outside kFilterColumns are ignored.
    if (!list || !list->is_array() || list->empty()) continue;
    filters.push_back(StoreFilter::In(FieldName(column), std::vector<Json>(list->begin(), list->end())));
  }
}

}  // namespace

Result<Json> check_cash_book_list_query(const QueryParams& query) {
  return pick_checked_fields(convert_query_to_json(query), kCashListRules);
}

Result<Json> cash_book_detail(DbConn& conn, const Session& session, const std::string& cash_book_id) {
  auto found = select_first_row(
      conn, "CashBooks",
      {StoreFilter::Eq("cashBookId", Json(cash_book_id)), StoreFilter::Eq("shopId", Json(session.shopId))});
  if (!found) return fail(found.error());
  if (!*found) return fail_code("NOT_EXIST_CASHBOOK");
  // Wrapped in a vector because attach_related_records works on a list of rows.
  std::vector<Json> rows = {std::move(**found)};
  if (auto st = attach_related_records(conn, rows, "Contact", "Contacts", "contactId", "contactId",
                                       {"phone", "fullName", "contactId", "isCustomer", "isSupplier"});
      !st)
    return fail(st.error());
  Json& entry = rows.front();
  if (!truthy_field(entry, "contactId")) entry["Contact"] = nullptr;
  if (field_or_null(entry, "referFromName") == Json(kReferSellOrder)) {
    auto sale = select_first_row(conn, "SellOrders",
                                 {StoreFilter::Eq("shopId", Json(session.shopId)),
                                  StoreFilter::Eq("orderId", field_or_null(entry, "referFromId"))});
    if (!sale) return fail(sale.error());
    // Both branches end in a temporary that rc keeps alive. Without a sale it is an empty object,
    // whose cashBookId reads as null and so cannot equal the id; a sale's other receipts fail the
    // same test and get no retainedChange.
    const Json& rc = *sale ? field_or_null(field_or_null(**sale, "extraInfo"), "retainedChange") : Json::object();
    if (field_or_null(rc, "cashBookId") == Json(cash_book_id)) entry["retainedChange"] = rc;
  }
  return Json{{"cashBook", std::move(entry)}};
}

Result<Json> list_cash_book_entries(DbConn& conn, const Session& session, const Json& query) {
  std::int64_t page_index = page_index_from_query(query);
  // startTime and endTime must be present, as check_cash_book_list_query ensures; a const Json
  // gives no default for a missing key.
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", Json(session.shopId)),
                                      StoreFilter::Ge("time", normalize_time_or_keep(query["startTime"])),
                                      StoreFilter::Le("time", normalize_time_or_keep(query["endTime"]))};
  add_filter_conditions(filters, query);
  std::string text = text_member(query, "textSearch");
  // Trimming decides only whether there is a search at all; the condition gets the text as sent,
  // outer blanks included.
  if (!trim_unicode_whitespace(text).empty()) filters.push_back(StoreFilter::Like("textSearch", text));
  Json count = nullptr;
  // Counted before the query below, which moves the filters away, and without a limit, so it
  // covers the whole range and not just the page. Later pages skip this extra query.
  if (page_index == 0) {
    auto n = count_rows_where(conn, "CashBooks", filters);
    if (!n) return fail(n.error());
    count = *n;
  }
  auto rows = select_rows(conn, "CashBooks",
                          StoreQuery{.limit = kMoneyPageSize,
                                     .offset = saturating_page_offset(page_index, kMoneyPageSize),
                                     .filters = std::move(filters),
                                     // Entries of one time: the latest stored first.
                                     .order = {{"time", true}, row_id_tie_order(true)}});
  if (!rows) return fail(rows.error());
  Json reply = Json::object();
  reply["cashbooks"] = rows_to_array(std::move(*rows));
  reply["count"] = std::move(count);
  return reply;
}

}  // namespace mirel

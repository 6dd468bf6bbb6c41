/*
 * Serves the money debt list and the goods debt list through one function, with a flag choosing
 * the debt condition and the columns. The readers check the query first; serve_contact_debt_list
 * then builds one condition list, selects a page of ids, loads their rows and counts when asked.
 * Page and count share that condition list, so a filter added to it reaches both.
 */
#include "modules/contact/debt_lists.hpp"

#include <string>
#include <vector>

#include "http/field_rules.hpp"
#include "modules/contact/list_conditions.hpp"
#include "modules/contact/list_query.hpp"
#include "modules/contact/record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::int64_t kDebtPageSize = 20;

constexpr std::string_view kYesNo[] = {"yes", "no"};
constexpr std::string_view kSortTypes[] = {"DESC", "ASC"};
// sortBy is later used as a column name in the ordering, so this list and the next decide which
// columns a request can sort by. A new entry must be a real contact column.
constexpr std::string_view kMoneyDebtSorts[] = {"debtFromSeller", "debtFromBuyer", "lastTimePayBook"};
constexpr std::string_view kGoodsDebtSorts[] = {"debtGoodsFromSeller", "debtGoodsFromBuyer"};

constexpr FieldRule kMoneyDebtRules[] = {
    {.name = "requireCount", .kind = FieldKind::TextOneOf, .allowed_texts = kYesNo},
    {.name = "page", .kind = FieldKind::AnyPageNumber},
    {.name = "textSearch", .kind = FieldKind::Text},
    {.name = "sortBy", .kind = FieldKind::TextOneOf, .allowed_texts = kMoneyDebtSorts},
    {.name = "sortType", .kind = FieldKind::TextOneOf, .allowed_texts = kSortTypes},
};
constexpr FieldRule kGoodsDebtRules[] = {
    {.name = "requireCount", .kind = FieldKind::TextOneOf, .allowed_texts = kYesNo},
    {.name = "page", .kind = FieldKind::AnyPageNumber},
    {.name = "textSearch", .kind = FieldKind::Text},
    {.name = "sortBy", .kind = FieldKind::TextOneOf, .allowed_texts = kGoodsDebtSorts},
    {.name = "sortType", .kind = FieldKind::TextOneOf, .allowed_texts = kSortTypes},
};

// A text member that is present and not empty.
const std::string* non_empty_text(const Json& request, std::string_view key) {
  const Json* value = member_of(request, key);
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return nullptr;
  // The pointer aims into the request, which must outlive it unchanged.
  return &value->get_ref<const std::string&>();
}

std::vector<SortTerm> debt_sort_terms(const Json& request) {
  const std::string* column = non_empty_text(request, "sortBy");
  const std::string* direction = non_empty_text(request, "sortType");
  // A sort column without a direction, or a direction without a column, is ignored rather than
  // refused.
  if (!column || !direction) return {contact_column_term("contactId", true)};
  // contactId comes last to settle ties: contacts with equal debt and equal updatedAt keep a fixed
  // order, so none is repeated or skipped between pages of unchanged data.
  return {contact_column_term(*column, is_descending_sort(*direction)),
          contact_column_term("updatedAt", true), contact_column_term("contactId", true)};
}

const std::vector<FieldName>& debt_list_columns(bool goods) {
  static const FieldName kPayBookTime[] = {"lastTimePayBook"};
  // Both lists are built on first use and kept, so returning a reference is sound.
  static const std::vector<FieldName> money = contact_columns_plus(kPayBookTime);
  static const std::vector<FieldName> goods_columns = contact_columns_plus({});
  return goods ? goods_columns : money;
}

}  // namespace

Result<Json> read_debt_list_query(const QueryParams& query) { return query_to_checked_object(query, kMoneyDebtRules); }

Result<Json> read_goods_debt_list_query(const QueryParams& query) {
  return query_to_checked_object(query, kGoodsDebtRules);
}

Result<Json> serve_contact_debt_list(DbConn& conn, std::string_view shop_id, const Json& request, bool goods) {
  const std::int64_t page_index = contact_page_index(request);
  const Json* require_count = member_of(request, "requireCount");
  // Only the text "no" turns the count off; an absent requireCount leaves it on.
  const bool count_wanted = !(require_count && require_count->is_string() && *require_count == "no");

  SqlConditionList list = contact_base_conditions(shop_id);
  // A remainder of 0.0000004 in a money debt does not list the contact, while any goods debt above
  // 0 does.
  set_named_condition(list, "or",
                      goods ? "\"debtGoodsFromSeller\" > 0 OR \"debtGoodsFromBuyer\" > 0"
                            : "\"debtFromBuyer\" >= 0.000001 OR \"debtFromSeller\" >= 0.000001",
                      {});
  if (const std::string* search = non_empty_text(request, "textSearch"))
    set_named_condition(list, "textSearch", "instr(\"textSearch\", ?) > 0", {*search});

  // The page index starts at 0, so index 2 skips 40 contacts.
  auto ids = select_contact_id_page(conn, list, debt_sort_terms(request), kDebtPageSize,
                                    saturating_page_offset(page_index, kDebtPageSize));
  if (!ids) return fail(ids.error());
  auto rows = load_contacts_in_order(conn, *ids, debt_list_columns(goods));
  if (!rows) return fail(rows.error());
  Json count_total = nullptr;
  // On index 1 with "no" the count query is skipped and countTotal stays in the answer as null;
  // index 0 counts regardless.
  if (page_index == 0 || count_wanted) {
    auto counted = count_contacts_where(conn, list);
    if (!counted) return fail(counted.error());
    count_total = *counted;
  }
  Json answer = Json::object();
  append_json_member(answer, "contacts", Json(std::move(*rows)));
  append_json_member(answer, "countTotal", std::move(count_total));
  return answer;
}

Result<Json> list_debt_contacts(DbConn& conn, const Session& session, const Json& request) {
  return serve_contact_debt_list(conn, session.shopId, request, false);
}

Result<Json> list_goods_debt_contacts(DbConn& conn, const Session& session, const Json& request) {
  return serve_contact_debt_list(conn, session.shopId, request, true);
}

}  // namespace mirel

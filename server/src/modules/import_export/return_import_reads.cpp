/*
 * Serves the return screens from the session's shop. The detail comes from the same load that
 * deletion uses, and the returnable lines from the one creation checks against, so the screen
 * offers what a new return is measured by. For the list, the query parameters become a
 * ReturnImportListQuery, and that becomes one filter list shared by the page and its count.
 */
#include "modules/import_export/return_import_reads.hpp"

#include <utility>
#include <vector>

#include "modules/events/import_export.hpp"
#include "modules/import_export/export_order_list_query.hpp"
#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/request_checks.hpp"
#include "modules/import_export/returnable_import_lines.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

std::vector<StoreFilter> return_list_filters(const std::string& shop_id, const ReturnImportListQuery& query) {
  std::vector<StoreFilter> out{F::Eq("shopId", shop_id), F::Eq("kindOfOrder", kReturnImportKind)};
  if (query.start_time && query.end_time) {
    out.push_back(F::Ge("time", *query.start_time));
    out.push_back(F::Le("time", *query.end_time));
  }
  if (query.contact_id) out.push_back(F::Eq("contactId", *query.contact_id));
  // The length is counted in characters, not bytes: "ă" takes two bytes in UTF-8 but is one
  // character, so it does not filter.
  if (utf8_to_u32(trim_unicode_whitespace(query.text)).size() >= 2) out.push_back(F::Like("textSearch", query.text));
  return out;
}

}  // namespace

ReturnImportListQuery read_return_import_list_query(const QueryParams& query) {
  ReturnImportListQuery out;
  out.page = read_export_page_number(query);
  // An empty contactId counts as not given; as a filter it would ask for returns whose contactId
  // is the empty text.
  if (const std::string* contact = query.get("contactId"); contact && !contact->empty()) out.contact_id = *contact;
  if (const std::string* text = query.get("textSearch")) out.text = *text;
  out.start_time = read_time_query_param(query, "startTime");
  out.end_time = read_time_query_param(query, "endTime");
  const std::string* count = query.get("requireCount");
  // Any value but exactly "no" asks for the count, as does leaving the parameter out.
  out.count = !(count && *count == "no");
  return out;
}

Result<Json> serve_return_import_detail(DbConn& conn, const Session& session, const std::string& return_id) {
  auto order = load_import_order_detail(conn, return_id, session.shopId, kReturnLineProductColumns);
  if (!order) return fail(order.error());
  if (!*order) return fail_code("NOT_EXIST_ORDER");
  return Json{{"returnOrder", std::move(**order)}};
}

Result<Json> serve_returnable_import_lines(DbConn& conn, const Session& session, const std::string& parent_id) {
  auto source = load_returnable_import_lines(conn, parent_id, session.shopId);
  if (!source) return fail(source.error());
  return Json{{"resultLines", std::move(source->lines)}, {"Contact", field_or_null(source->order, "Contact")}};
}

Result<Json> serve_return_import_list(DbConn& conn, const Session& session, const ReturnImportListQuery& query) {
  const std::vector<StoreFilter> filters = return_list_filters(session.shopId, query);
  auto page = select_rows(conn, kImportOrdersTable,
                          StoreQuery{.limit = kReturnImportPageSize,
                                     .offset = saturating_page_number_offset(query.page, kReturnImportPageSize),
                                     .filters = filters,
                                     .order = {{"time", true}}});
  if (!page) return fail(page.error());
  // With a supplier filter every row has the supplier the caller just named, so the contact lookup
  // is spared.
  if (!query.contact_id) {
    if (auto ok = attach_contacts_to_import_orders(conn, *page); !ok) return fail(ok.error());
  }
  // Stays null unless the count is asked for, which keeps "not counted" apart from a count of 0.
  Json count_total;
  if (query.count) {
    auto count = count_rows_where(conn, kImportOrdersTable, filters);
    if (!count) return fail(count.error());
    count_total = *count;
  }
  return Json{{"orders", Json(std::move(*page))}, {"countTotal", std::move(count_total)}};
}

}  // namespace mirel

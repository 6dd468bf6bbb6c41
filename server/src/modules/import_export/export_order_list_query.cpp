/*
 * Turns raw query parameters into typed list and history queries, and the list query into store
 * conditions. The readers settle the defaults, so the builder only tests which values are present;
 * the shop condition goes in first and unconditionally. Of the readers, only the history one can
 * refuse a request.
 */
#include "modules/import_export/export_order_list_query.hpp"

#include "base/json_text.hpp"
#include "modules/import_export/request_checks.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

std::int64_t read_export_page_number(const QueryParams& query) {
  const std::string* page = query.get("page");
  if (!page) return 1;
  // The fraction is dropped, not rounded: "2.9" gives page 2 and "0.5" gives page 0.
  auto number = parse_decimal_number(*page);
  return number ? saturating_trunc_to_i64(*number) : 1;
}

ExportOrderListQuery read_export_order_list_query(const QueryParams& query) {
  ExportOrderListQuery out;
  out.page = read_export_page_number(query);
  out.start_time = read_time_query_param(query, "startTime");
  out.end_time = read_time_query_param(query, "endTime");
  if (const std::string* text = query.get("textSearch")) out.text = *text;
  // These empty lists stay when the filter is missing or does not parse. Parsed JSON of any kind
  // replaces them, even a number or a list, which is why build_export_list_filters checks for an
  // object first.
  out.filter = {{"employee", Json::array()}, {"productIds", Json::array()}};
  if (const std::string* filter = query.get("filter")) {
    if (auto parsed = parse_json_text(*filter)) out.filter = std::move(*parsed);
  }
  return out;
}

Result<ExportHistoryQuery> read_export_history_query(const QueryParams& query) {
  const std::string* classify_id = query.get("classifyId");
  if (!classify_id || classify_id->empty()) return fail_validate();
  return ExportHistoryQuery{*classify_id, read_export_page_number(query)};
}

std::vector<StoreFilter> build_export_list_filters(const std::string& shop_id, const ExportOrderListQuery& query) {
  std::vector<StoreFilter> out{F::Eq("shopId", shop_id)};
  if (query.start_time) out.push_back(F::Ge("time", *query.start_time));
  if (query.end_time) out.push_back(F::Le("time", *query.end_time));
  // The length is counted in code points, not bytes, so a single accented letter does not pass as
  // two characters. " a " trims to one character and adds no condition.
  if (utf8_to_u32(trim_unicode_whitespace(query.text)).size() >= 2) out.push_back(F::Like("textSearch", query.text));
  if (query.filter.is_object()) {
    if (const Json* ids = nonempty_array_member(query.filter, "employee"))
      out.push_back(F::In("employeeId", read_array_items(ids)));
    if (const Json* ids = nonempty_array_member(query.filter, "productIds"))
      out.push_back(F::HasAny("productIds", read_array_items(ids)));
  }
  return out;
}

}  // namespace mirel

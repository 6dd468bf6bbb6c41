#pragma once
// The queries of the export order list and of a variant's export history:
// their parameters as read and the store conditions of the list. No
// parameter of the list is ever refused; each falls back to a default.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/readers.hpp"
#include "store/record_query.hpp"

namespace mirel {

inline constexpr std::int64_t kExportListPageSize = 20;

struct ExportOrderListQuery {
  std::int64_t page = 1;                  // 1-based, as read_export_page_number gives it
  std::optional<std::string> start_time = {};  // read_time_query_param
  std::optional<std::string> end_time = {};
  std::string text = {};  // textSearch as given, empty when absent
  Json filter = {};       // the parsed filter, or {employee: [], productIds: []}
};

struct ExportHistoryQuery {
  std::string classify_id;
  std::int64_t page = 1;
};

// `page` read as an untrimmed decimal and cut toward zero (saturating, "NaN"
// 0); 1 when it is missing or does not read. Offsets come from
// saturating_page_number_offset, so a page below 1 is the first rows and a
// huge page is past every row.
std::int64_t read_export_page_number(const QueryParams& query);

// The list's parameters; filter is the JSON text when it parses whole.
ExportOrderListQuery read_export_order_list_query(const QueryParams& query);

// The history's parameters: "validate" when classifyId is missing or empty.
Result<ExportHistoryQuery> read_export_history_query(const QueryParams& query);

// The list's conditions, in order: the shop; time from start_time and up to
// end_time, each when given; textSearch containing the text, untrimmed, when
// its trimmed form has at least 2 characters; employeeId among the filter's
// `employee` and productIds holding one of its `productIds`, each when it is
// a list of at least one item.
std::vector<StoreFilter> build_export_list_filters(const std::string& shop_id, const ExportOrderListQuery& query);

}  // namespace mirel

#pragma once
// The query of the import order list: its parameters as read (every value
// falls back to a default, none is refused) and the store conditions they
// make.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "http/readers.hpp"
#include "store/record_query.hpp"

namespace mirel {

inline constexpr std::int64_t kImportListPageSize = 20;

struct ImportOrderListQuery {
  std::int64_t page_index = 0;            // page - 1 (saturating); 0 when page is missing or unreadable
  std::int64_t status = 1;                // 0 means every status
  std::optional<std::string> start_time;  // read_time_query_param
  std::optional<std::string> end_time;
  std::string text;  // textSearch as given, empty when absent
  Json filter;       // the parsed filter, or the default filter
};

// page: untrimmed decimal, cut toward zero; status: trimmed decimal cut
// toward zero ("NaN" 0), 1 when missing, empty or unreadable; filter: the
// JSON text when it parses whole, else the default (empty lists, setLabel
// false, invoiceCodeStatus null).
ImportOrderListQuery read_import_order_list_query(const QueryParams& query);

// The default filter: orders of any supplier, employee, payment, money type
// and product, without labels.
Json default_import_order_filter();

// The conditions of a list query, in order: the shop; kindOfOrder 1; the
// status when it is not 0 and `with_status`; the time range (both ends
// given) on changeStatusTime for a status, on time for status 0; the text
// (contains, when its trimmed form has at least 2 characters); then the
// filter object's typeOfMoneyIds, employee, supplierIds, labels (else
// setLabel false: no labels), productIds, paymentStatus (one any-of group
// of the recognised items) and invoiceCodeStatus.
std::vector<StoreFilter> build_import_order_list_filters(const std::string& shop_id, const ImportOrderListQuery& query,
                                                         bool with_status);

}  // namespace mirel

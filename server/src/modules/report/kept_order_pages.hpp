#pragma once
// The order-level pages the kept order sums answer (kept_order_sums.hpp):
// the sales per (kindOfOrder, orderType) and the totals of the order report,
// as the statements of sale_statements.hpp give them, to the last bit.
//
// Each gives std::nullopt when the kept sums cannot answer for certain (the
// conditions name more than the shop, statuses, order kinds and one clock's
// range, the range holds no whole day, a kept row or edge order holds a value
// they do not take, a sum is not certain, or the order term is not one of
// the page's sums); the caller then runs its statements. Under the caller's
// lock or snapshot; database errors unchanged.
#include <optional>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/report/sale_statements.hpp"
#include "store/db.hpp"

namespace mirel {

// The page and (page 0) totals of query_order_type_rows.
Result<std::optional<ReportPage>> order_type_page_from_kept(DbConn& conn, const SaleQuery& query);

// The totals row of query_order_rows: {totalProduct, the five sums,
// totalGroupBy (orders)}.
Result<std::optional<Json>> order_totals_from_kept(DbConn& conn, const SaleQuery& query);

// The page and (page 0) totals of query_time_bucket_sales for the bucket
// `interval` ("hour", "weekday", "monthday", "day" or "month") of `clock`
// ("time" or "changeStatusTime", the range's own) in the zone of
// `client_gmt_offset`, rows {timeNormal (the bucket, before
// normalize_time_buckets), totalOrder, the five sums}; only in a zone of
// whole hours, where a bucket is its kept rows' day and hour's.
struct KeptBucket {
  std::string_view clock;
  std::string_view interval;
  double client_gmt_offset = 0;
};
Result<std::optional<ReportPage>> time_bucket_page_from_kept(DbConn& conn, const SaleQuery& query,
                                                             const KeptBucket& bucket);

}  // namespace mirel

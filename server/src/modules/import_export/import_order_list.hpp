#pragma once
// The import order screen's list: one page of 20 import orders of the shop
// with their suppliers, and on the first page the counts per status and the
// money totals of the chosen status.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/import_export/import_order_list_query.hpp"
#include "store/db.hpp"

namespace mirel {

// {records, countTotal, meta, countDataByStatus}. records: the page's
// ImportOrders rows (kindOfOrder 1, every column), newest time first, then
// newest createdAt, each with `Contact` {contactId, phone, fullName}. On
// page 1 only (page index 0): countDataByStatus maps "0" (all) and each
// status under the same choice without its status condition to its count
// ("1" to "3" always present); meta starts with `total`, the count of the
// chosen status (null when none has it), followed for status 1 and 2 by
// {status, total, totalNetAmount, totalMoneyPay, totalQuantities};
// countTotal is that total (0 when null). Later pages answer the three as
// null. Reads only, under the caller's lock.
Result<Json> serve_import_order_list(DbConn& conn, const Session& session, const ImportOrderListQuery& query);

}  // namespace mirel

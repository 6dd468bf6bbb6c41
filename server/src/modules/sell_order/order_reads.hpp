#pragma once
// The two read-only order routes: the order screen's detail and the
// e-invoice columns. Any order of the session's shop, of any kind.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// {order: the detail, with `returnOrders` last when returnLevel is not 0}.
Result<Json> sell_order_detail(DbConn& conn, const Session& session, const std::string& order_id);
// {einvoiceInfo: {einvoiceData, einvoiceStatus}}.
Result<Json> sell_order_einvoice_info(DbConn& conn, const Session& session, const std::string& order_id);

// The order of the shop, or NOT_EXIST_ORDER.
Result<Json> find_shop_order_or_fail(DbConn& conn, const Session& session, const std::string& order_id);

}  // namespace mirel

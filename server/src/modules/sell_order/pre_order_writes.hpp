#pragma once
// The writes a split and a merge of pre-orders share: the money and product
// data of a new order's lines, the copy of a payment onto a new order, and
// the old order set aside as cancelled. Each runs on the caller's connection
// under its lock and inside its transaction; store errors come back as they
// are.
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The order's metaProducts, needRecallInfo, the lines' cost prices and money
// shares with the order's cost and profit, then the lines' product data.
// Refuses NOT_EXIST_PRODUCT when a line's product is not in the map.
Status derive_pre_order_lines(DbConn& conn, std::string_view shop_id, Json& order, std::vector<Json>& lines,
                              const Json& products);

// Stores the lines of a new confirmed sale (status 2, kind 1) with `time`
// as both their time and changeStatusTime; lines without an employee of
// their own get `employee_id`.
Status insert_pre_order_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                              std::string_view employee_id, std::string_view contact_id, const Json& time,
                              std::vector<Json>& lines);

// A new OrderPays row of the order (status 2, "Sell_Order") copying the
// payment's money type, time, amount, payType (cut to a whole number) and
// moneyFromCustomer (its amount when that is not truthy), with `employee`.
Status insert_pay_copy(DbConn& conn, std::string_view shop_id, std::string_view order_id, const Json& payment,
                       const Json& employee);

// The order replaced by new ones: status 6 at `time` (changeStatusTime and
// trackingTime["6"]) and no note images, and its lines at orderStatus 6
// with the same changeStatusTime; its payments stay.
Status cancel_replaced_order(DbConn& conn, const Json& order, const std::string& time);

}  // namespace mirel

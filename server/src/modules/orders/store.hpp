#pragma once
// Small lookups and writers over the order records that every order path
// (each order kind) shares, with their fixed filters and orders.
// Each runs on the caller's locked connection, inside its transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The order (any kind, any status) of the shop, with all its columns.
Result<std::optional<Json>> find_sell_order_by_id(DbConn& conn, std::string_view shop_id, std::string_view order_id);
Result<std::optional<Json>> find_contact_by_id(DbConn& conn, std::string_view shop_id, std::string_view contact_id,
                                               bool only_active);
// The newest live debt entry (type 1 or 2) that the document caused.
Result<std::optional<Json>> find_order_debt_entry(DbConn& conn, std::string_view shop_id, std::string_view doc_id);
// Every entry of the contact that pays the given pay-book entry, oldest first.
Result<std::vector<Json>> find_payments_of_pay_book(DbConn& conn, std::string_view pay_book_id,
                                                    std::string_view shop_id, std::string_view contact_id);
// An active product of any shop.
Result<std::optional<Json>> find_active_product(DbConn& conn, std::string_view product_id);

// Writes on the order id alone (no shop condition); updatedAt is set.
Status update_sell_order_value(DbConn& conn, std::string_view order_id, const Json& changes);
Status delete_order_lines(DbConn& conn, std::string_view order_id, std::string_view shop_id);

// {shopId, employeeId} of the session, then the data's members over them.
Json new_shop_record(const Session& session, const Json& data);
// optionOrderCode when it is a non-empty scalar, else orderCode, else "".
std::string pick_order_code(const Json& order);
// Rows keyed by their payBookId text; a later row replaces an earlier one.
Json index_pay_books_by_id(const std::vector<Json>& rows);

// Whether the shop numbers its orders with a second code: false only when
// saleSettings.orderCodeType is a number whose whole part is 0.
bool uses_order_code_option(const Json& shop);
// Orders of the shop and kind (any status) created at or after the time.
Result<std::int64_t> count_orders_since(DbConn& conn, std::string_view shop_id, std::int64_t kind_of_order,
                                        std::string_view since);

}  // namespace mirel

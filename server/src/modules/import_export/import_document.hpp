#pragma once
// Whole import documents (import orders and returns to suppliers, both
// ImportOrders rows) as the handlers read and write them: the detail with
// supplier, lines, products and payments; the suppliers of a list; the
// base-unit product of each classify; the payment row.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Product columns of the lines of an import order's detail (also the note
// edit and the load-for-return).
inline constexpr std::string_view kImportLineProductColumns[] = {
    "productId",     "productName", "units",       "ratioToBaseUnit",      "unit",
    "unitBase",      "skuCode",     "images",      "variantImages",        "classifies",
    "properties",    "classifyId",  "price",       "arrayPriceWholesales", "priceListIds",
    "priceListData", "priceCost",   "noInventory", "enableInventory",      "recallId"};
// Supplier columns given with kImportLineProductColumns.
inline constexpr std::string_view kImportContactColumns[] = {"fullName",       "phone",         "address",
                                                             "contactId",      "debtFromBuyer", "debtFromSeller",
                                                             "lastTimeSupply", "noSupply",      "supplyMoney"};
// Product columns of the lines of a return to a supplier (its supplier is
// read with every column).
inline constexpr std::string_view kReturnLineProductColumns[] = {
    "productId", "productName", "price",         "pricePromotion",       "unit",
    "unitBase",  "skuCode",     "images",        "variantImages",        "ratioToBaseUnit",
    "unitId",    "units",       "properties",    "classifyId",           "classifies",
    "isTopping", "toppingIds",  "ingredientIds", "ingredientQuantities", "active"};

// The ImportOrders row (every column) of that orderId and shop, or none,
// with after its own members: `Contact` (the Contacts row of its contactId
// with the given columns, every column when none are given; null when the
// order has no text contactId or the contact is gone), `ImportLines` (its
// lines, every column, each with `Product`: the Products row of the line's
// productId with the product columns, active or not, or null) and
// `OrderPays` (its payment rows). Lines and payments come in the store's
// order. The caller holds the database lock.
Result<std::optional<Json>> load_import_order_detail(
    DbConn& conn, std::string_view order_id, std::string_view shop_id,
    std::span<const std::string_view> product_columns,
    std::optional<std::span<const std::string_view>> contact_columns = std::nullopt);

// The lines of that order in a lines table (every column, the store's
// order), each with `Product`: the given columns of its Products row (in that
// order, active or not), or null. The products of all lines are read in one
// statement.
Result<Json> read_lines_with_products(DbConn& conn, std::string_view lines_table, const Json& order_id,
                                      std::span<const std::string_view> columns);

// Sets `Contact` on each row: {contactId, phone, fullName} of the Contacts
// row of its text contactId (no shop or active condition), or null. Each
// distinct supplier is read once. On error the rows are unchanged.
Status attach_contacts_to_import_orders(DbConn& conn, std::vector<Json>& rows);

// classify id text -> a copy of the product of that classify with the
// smallest ratioToBaseUnit (the first on ties), classifies in the order
// first met in the productId -> row map.
Json base_unit_products_by_classify(const Json& products);

// Inserts the OrderPays row {shopId, orderId, typeOfMoneyId, time, amount,
// payType, orderStatus, moneyFromCustomer = amount, referName} (null
// members dropped, so a null money type or a non-finite amount is left out)
// and gives it as stored.
Result<Json> insert_import_order_pay(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                     const Json& type_of_money_id, double amount, std::string_view time,
                                     std::int64_t pay_type, std::int64_t order_status, std::string_view refer_name);

}  // namespace mirel

#pragma once
// Stock moved by goods owed between the shop and a contact (goods-debt
// entries, their payments, multi-recalls and the cancellations of all three)
// and by returns to suppliers. Quantities come in the unit of the product
// object beside them; every unit row of the product's variant keeps its own
// stock, so each change is converted for every unit of the variant.
//
// Goods-debt types the sign rules compare with: 2 (the contact owes goods
// to the shop: they left the stock) and 22 (the contact gives goods back);
// a type is read_json_f64 cut toward zero, so "22" and 22.5 count as 22.
//
// All run inside the product listener's call, on the raising handler's
// connection and transaction; the first store error is returned and earlier
// writes stay for the event bus to roll back. Products that keep no stock
// (enableInventory not truthy), missing keys and wrong kinds are skipped.
#include <cstdint>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::int64_t kDebtGoodsContactOwes = 2;
inline constexpr std::int64_t kDebtGoodsContactGivesBack = 22;

// Adds quantity x ratioToBaseUnit / unit ratio to noInventory of each unit
// row of the product's variant (ratios that are missing, zero, negative or
// not finite read as 1). A product with no `units` list changes nothing.
Status spread_stock_change_over_units(DbConn& conn, const Json& product, double quantity);

// The stock move of a new goods-debt entry {debtGoods {accessToWareHouse,
// type, amount}, product}: -amount for type 2, +amount otherwise, only when
// the entry reaches the warehouse and the product keeps stock.
Status apply_debt_goods_stock(DbConn& conn, const Json& entry);
// Its exact reverse, for a deleted entry.
Status reverse_debt_goods_stock(DbConn& conn, const Json& entry);
// Undoes a goods-debt pay {product, type, amount}: -amount for type 22,
// +amount otherwise (accessToWareHouse is not read).
Status reverse_debt_goods_pay_stock(DbConn& conn, const Json& pay);
// Moves the recalled items {productId, itemQuantity} of a multi-recall
// {mapProducts, type}: into stock when exactly one of "type 22" and
// `reverse` holds, out of it otherwise.
Status apply_multi_recall_stock(DbConn& conn, const Json& recall, const Json& items, bool reverse);
// Undoes, in this order, canceledDebtGoodsPays, canceledDebtGoodsMultiRecalls
// (each with its debtGoods.recallItems, reversed) and deletedDebtGoods of a
// status change's payload; the first error ends the walk.
Status reverse_canceled_debt_goods_stock(DbConn& conn, const Json& payload);
// A return to a supplier: for the first line of each variant among the
// ImportLines of payload[document_key] whose product keeps stock, sets the
// variant's stock and cost after the return (inventoryData[classifyId]
// {noInventory, priceCost}, base units) on its unit rows.
Status apply_inventory_data_to_units(DbConn& conn, const Json& payload, std::string_view document_key);

}  // namespace mirel

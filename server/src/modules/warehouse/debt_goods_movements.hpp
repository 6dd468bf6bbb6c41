#pragma once
// Stock movements of goods debts (goods lent to or borrowed from a contact
// and handed back in kind): created (kind 61), repaid for several products
// (62), deleted (63), a repayment cancelled (64). The goods-debt type decides
// the direction. Each runs under the caller's lock, inside the listener's
// savepoint, and gives success or the writer's error.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// One voucher of one line for the product: quantity q at the product's cost,
// stock after = the product's stock - q going out, + q coming in; the line's
// contact is the customer's.
struct DebtGoodsMovement {
  std::string shopId;
  double quantity = 0;
  std::int64_t type = 0;
  std::int64_t action = 0;
  Json employeeId = nullptr;
  Json time = nullptr;
  Json note = nullptr;
  Json referFromId = nullptr;
  Json referFromName = nullptr;
};
Status write_debt_goods_product_movement(DbConn& conn, const Json& product, const Json& customer,
                                         const DebtGoodsMovement& movement);

// Create_DebtGoods: a debt that passes through the warehouse (accessToWareHouse)
// of a stock-tracked product moves its goods at once.
Status write_goods_debt_create_movement(DbConn& conn, const Json& payload);
// Delete_DebtGoods: the reverse of the creation.
Status write_debt_goods_delete_movement(DbConn& conn, const Json& payload);
// Cancel_Pay_DebtGoods_Data: a one-product repayment undone.
Status write_debt_goods_pay_cancel_movement(DbConn& conn, const Json& payload);
// Pay_DebtGoods_MultiRecall: goods of several products repaid.
Status write_multi_recall_movement(DbConn& conn, const Json& payload);
// Cancel_Pay_DebtGoods_MultiRecall_Data: such a repayment undone.
Status write_multi_recall_cancel_movement(DbConn& conn, const Json& payload);

// The goods-debt events with their steps, for the listener's dispatch.
using GoodsDebtStep = Status (*)(DbConn&, const Json&);
std::span<const std::pair<std::string_view, GoodsDebtStep>> goods_debt_steps();

// Each element of the payload's canceledDebtGoodsPays,
// canceledDebtGoodsMultiRecalls and deletedDebtGoods handled as the payload
// of its event; lists that are missing are skipped; the first error ends it.
Status apply_goods_debt_cancellations(DbConn& conn, const Json& payload);

}  // namespace mirel

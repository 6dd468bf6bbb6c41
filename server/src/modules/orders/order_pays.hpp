#pragma once
// The payments of an order (OrderPays rows), the one way any module writes
// them, and the order-side totals they feed (moneyPay, typeOfMoneyIds, the
// share paid from a debt) on SellOrders or ImportOrders: an import order's
// payments are kept as a sale's are. Each runs on the caller's connection,
// inside its transaction and under its lock; store errors come back
// unchanged, and a condition matching no row is no error.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// One payment as its writer hands it over. `payType`: 1 taken before the
// order was completed, 2 with its completion, 3 after it.
struct OrderPayDraft {
  std::string_view shopId;
  std::string_view orderId;
  Json typeOfMoneyId;
  double amount = 0;
  Json time;
  std::int64_t payType = 0;
  Json orderStatus;
  std::string_view referName;
  std::optional<double> moneyFromCustomer;  // none, 0 or NaN: the amount
  Json employeeId;
  // False: the row leaves out every member that is null (a supplier's
  // payment names no employee), so the schema's defaults apply to them.
  bool storeNulls = true;
};

inline constexpr std::int64_t kPayBeforeCompletion = 1;
inline constexpr std::int64_t kPayAtCompletion = 2;
inline constexpr std::int64_t kPayAfterCompletion = 3;

// Stores the payment (no checks of its inputs); amounts that are not finite
// are stored as null. Gives the stored row.
Result<Json> insert_order_pay(DbConn& conn, const OrderPayDraft& pay);

// Deletes the payment of this orderPayId.
Status delete_pay_row(DbConn& conn, std::string_view pay_id);
// Deletes every payment of the order (the order's removal or the reversal
// of all it was paid).
Status delete_pay_rows_of_order(DbConn& conn, std::string_view shop_id, std::string_view order_id);
// Sets orderStatus of every payment of the order (its completion).
Status mark_order_pays_status(DbConn& conn, std::string_view shop_id, std::string_view order_id, std::int64_t status);
// A payment cut back when its order's total fell: amount becomes `amount`
// and originAmount `origin_amount` (the amount first paid), both as numbers
// (null when not finite), on the shop's payment of this orderPayId.
Status cut_order_pay(DbConn& conn, std::string_view shop_id, const Json& pay_id, double origin_amount, double amount);

// The share of a document's payments that came from a debt clearing or a
// counter offset: on the order's row (`order`, as stored, named by its
// orderId) moneyPay becomes `money_pay` and extraInfo.moneyFromDebt
// `from_debt` (the other members of extraInfo kept as in `order`), both as
// numbers (null when not finite). The table is ImportOrders when
// `import_order`, else SellOrders.
Status write_order_debt_payment(DbConn& conn, bool import_order, const Json& order, double money_pay, double from_debt);

// Adds the signed amount to moneyPay (null counts as 0) of the order:
// ImportOrders for "Import_Order" and "Return_Import", SellOrders otherwise.
Status add_order_money_pay(DbConn& conn, std::string_view kind, std::string_view order_id, double amount);

// Replaces the order's typeOfMoneyIds with the list as given. Only the four
// document kinds name a table; any other kind changes nothing.
Status set_order_money_types(DbConn& conn, std::string_view order_id, std::string_view kind,
                             const std::vector<Json>& type_ids);

// Appends the type of money to the order's typeOfMoneyIds unless an equal
// value (same JSON type and value) is there. The list comes from `order` when
// given, else from the stored row (no row: nothing to do); the store is
// written either way. Only the four document kinds name a table.
Status add_order_money_type(DbConn& conn, std::string_view order_id, std::string_view kind, const Json& type_id,
                            const Json* order = nullptr);

// The order's payments by time, then in insertion order (no time last).
Result<std::vector<Json>> select_order_pays_by_time(DbConn& conn, std::string_view order_id);
// The order's lines in insertion order.
Result<std::vector<Json>> select_order_sell_lines(DbConn& conn, std::string_view order_id);

}  // namespace mirel

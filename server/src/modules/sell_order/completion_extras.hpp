#pragma once
// The two extras a deliver-later sale may take when it is completed through
// the status change (4 -> 5): the money handed over beyond what is due kept
// as the customer's credit (or paying its old debts), and a counter debt
// offset. Both are checked before the move and booked after it, on the
// caller's locked connection inside its transaction; the caller tells the
// money listener through contextData that it booked them itself.
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/sell_order/pos_offset.hpp"
#include "modules/sell_order/retained_change.hpp"
#include "store/db.hpp"

namespace mirel {

// What the completion asks for, read from the checked body.
struct CompletionAsk {
  bool keepExcess = false;
  double offsetAmount = 0;  // an offset is asked for when above 0
  double moneyPay = 0;      // paid with this change
  Json time;                // the change time
  std::string employeeId;
  Json typeOfMoneyId;  // the money source of this change
  std::size_t recallCount = 0;
};

// The checked plans, from before the move to after it.
struct CompletionExtras {
  std::optional<DebtPaymentPlan> retained;
  std::optional<PosDebtOffsetPlan> offset;
  double paidBefore = 0;  // the order's moneyPay before the move
  bool booked() const { return retained.has_value() || offset.has_value(); }
};

// Before the move: checks the kept excess (and the old-debt payment the
// cashier confirmed) and stores its pending record with the order, then
// checks the offset. `order` gets the stored extraInfo. Refusals are the
// services' INVALID_DATA answers; nothing is planned when neither is asked.
Result<CompletionExtras> prepare_completion_extras(DbConn& conn, Json& order, const Json& body, const Json& shop,
                                                   const CompletionAsk& ask);

// After the move: reloads the order and books what was planned, the kept
// excess against the payment the move stored (`order_pay`, null when none).
// Answers the reloaded order as the bookings left it, none when nothing was
// planned; NOT_EXIST_ORDER when the order is gone.
Result<std::optional<Json>> book_completion_extras(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                                   CompletionExtras& extras, const CompletionAsk& ask, const Json& shop,
                                                   const Json& contact, const Json& order_pay);

}  // namespace mirel

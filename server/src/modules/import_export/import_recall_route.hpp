#pragma once
// POST /importOrder/order/completeWithRecall: receives an ordered import
// and, in the same transaction, sends other goods back to the supplier as
// a return paid by their value (the recall value).
#include <optional>
#include <span>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/db.hpp"

namespace mirel {

struct ImportRecallBody {
  std::string order_id;
  double money_pay = 0;
  Json type_of_money_id;  // text or null
  std::optional<std::string> time;
  Json recalls;  // list of recall objects, kept as given
};

// Shape checks ("validate"; negative moneyPay refused too), then
// "MISS_TYPE_OF_MONEY_ID" when money is paid without a money type.
Result<ImportRecallBody> check_import_recall_body(Json& raw);

// Sum of itemQuantity x price over the recall objects.
double sum_recall_values(const Json& recalls);

// Under the caller's lock and transaction: checks the order and the recalled
// goods, writes the return, receives the order, raises kCreateReturnImport
// then kChangeStatusImportOrder. Gives {time, mapDataClassifies, orderPay}.
Result<Json> complete_import_order_with_recall(DbConn& conn, const Session& session, const ImportRecallBody& body,
                                               std::span<const EventListener> listeners = LISTENERS);

}  // namespace mirel

#pragma once
// The one operation that moves an import order between ordered (2),
// received (1) and cancelled (3), with the row writers it shares with the
// completion with recall. Runs on the caller's connection, inside the
// caller's transaction and under its lock; opens nothing of its own and
// raises nothing: the caller raises kChangeStatusImportOrder with the
// payload built here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

struct ImportStatusChange {
  Json map_data_classifies;  // average costs on 2 -> 1, stock after the return on 1 -> 3, else {}
  Json order_pay;            // the OrderPays row of a payment made with the receipt, or null
  Json payload;              // the payload of kChangeStatusImportOrder
};

struct ImportStatusRequest {
  Json context_data;  // passed through to the payload
  std::int64_t new_status = 0;
  double money_pay = 0;   // paid with a receipt; only reported otherwise
  Json type_of_money_id;  // text or null
  std::string time;       // canonical time text of the change
};

// Changes the order (as load_import_order_detail gives it, changed in
// place) from its status to the new one. Only 2 -> 1, 2 -> 3 and 1 -> 3
// write; callers refuse every other pair before they get here. Refuses
// "PRODUCT_OUT_OF_STOCK" on 1 -> 3 when a class cannot give its goods back
// (before anything is written), "not auth" without a Shops row; store errors
// pass on.
Result<ImportStatusChange> change_import_order_status(DbConn& conn, const Session& session, Json& order,
                                                      const ImportStatusRequest& request, const Json& products);

// What a receipt with recall adds to a plain receipt: the recall value
// counted as paid and the order's new extraInfo.
struct ReceiptExtras {
  double recall_value = 0;
  const Json* extra_info = nullptr;
};

// The 2 -> 1 path: average costs into change.map_data_classifies, the
// optional payment into change.order_pay, the order, its payments and lines
// marked received, the order object updated in memory. Store errors pass on.
Status receive_import_order(DbConn& conn, const Session& session, Json& order, const ImportStatusRequest& request,
                            const Json& products, ImportStatusChange& change, const ReceiptExtras& extras);

// The payload of kChangeStatusImportOrder.
Json build_import_status_payload(const Session& session, Json shop, const Json& order,
                                 const ImportStatusRequest& request, const Json& products, std::int64_t old_status,
                                 Json customer, const Json& classifies);

// The moves the status routes allow: 2 -> 1, 2 -> 3 and 1 -> 3.
bool is_allowed_import_status_move(std::int64_t from, std::int64_t to);

// Marks the order, its lines and the in-memory object cancelled at `time`.
Status write_import_order_cancelled(DbConn& conn, std::string_view employee_id, Json& order, std::string_view time);

// OrderPays rows of the order get orderStatus 1.
Status update_import_order_pays(DbConn& conn, std::string_view shop_id, std::string_view order_id);
// Appends the money type to the row's typeOfMoneyIds unless already listed.
Status update_import_order_and_money_ids(DbConn& conn, std::string_view order_id, const Json& type_of_money_id,
                                         const Json& order);
// A copy of the order's trackingTime with the status (decimal) set to time.
Json set_tracking_time_entry(const Json& order, std::int64_t status, std::string_view time);
// Every ImportLines row of the order gets the status and time.
Status update_import_order_lines(DbConn& conn, std::string_view order_id, std::int64_t status, std::string_view time);

// The text as given, or now as a canonical time text.
std::string time_text_or_now(const std::optional<std::string>& time);
// True when the value normalises to a time and `time` is not later than it.
bool time_text_not_after(std::string_view time, const Json& value);

}  // namespace mirel

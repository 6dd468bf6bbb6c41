#pragma once
// The ImportOrders row shared by every import order operation, the return
// handlers and the import/export listener: finding it, writing a change set
// to it, and the values read off it. An ImportOrders row is an import order
// (kindOfOrder 1) or a return to a supplier (kindOfOrder -1).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::string_view kImportOrdersTable = "ImportOrders";
inline constexpr std::string_view kImportLinesTable = "ImportLines";
inline constexpr std::string_view kOrderPaysTable = "OrderPays";

// The row (every column) with that orderId and shopId, or none; returns
// and every status included. The caller holds the database lock.
Result<std::optional<Json>> find_import_order(DbConn& conn, std::string_view order_id, std::string_view shop_id);

// Writes the change set to the row with that orderId (no shop condition)
// and stamps updatedAt; a change set that is not an object changes only
// updatedAt. JSON fields named in it are replaced whole.
Status update_import_order(DbConn& conn, std::string_view order_id, const Json& changes);

// A copy of the order's metaInfo (a new object when it is not one) whose
// statusActors (kept when it is an object) maps the status, as decimal
// text, to the employee id. The caller writes it back as metaInfo.
Json stamp_status_actor_in_import_export(const Json& order, std::int64_t status, std::string_view employee_id);

// The order's extraInfo.moneyFromDebt read as a number (0 when missing):
// the part of the order settled by offsetting debt.
double import_money_from_debt(const Json& order);

// A search-text part: the value's text when it is a JSON text, else none.
std::optional<std::string_view> search_part(const Json& value);

// The ImportLines row (null members dropped, so the schema defaults fill
// them) of one request line of an ordered import: the line's productId,
// quantity, prices and amounts, priceAfter, allowChangePrice and
// listPriceAfter (the empty list unless truthy), the product's classifyId,
// ratioToBaseUnit and line type, status 2, the session's shop and owner.
Json build_import_line_row(const Session& session, const Json& line, const Json& product, const Json& order_id,
                           const Json& contact_id, const std::string& time);

}  // namespace mirel

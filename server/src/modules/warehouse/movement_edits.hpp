#pragma once
// The owner's edits of a stock voucher: deleting it (with its lines) once
// the document it came from is gone or cancelled, and setting its tax flag.
// Inputs are checked by the readers before the database lock; the operations
// run under the caller's lock and transaction.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// {"warehouseId": a non-empty text}; anything else "validate".
Result<std::string> read_movement_delete_body(Json& body);

// Deletes the shop's voucher and its lines; gives {}. Refuses INVALID_DATA
// "Phiếu kho không tồn tại" when the shop has no such voucher, and
// CAN_NOT_DELETE_WHEN_REFER_ALIVE while its document stands (an export
// voucher; a stock check, import, sale or rental not cancelled).
Result<Json> delete_movement(DbConn& conn, const Session& session, const std::string& warehouse_id);

struct TaxFlagChange {
  std::string warehouseId;
  bool validTax = true;
};
// warehouseId as for the delete; validTax a boolean or "true"/"false" in any
// letter case; anything else "validate".
Result<TaxFlagChange> read_tax_flag_body(Json& body);

// Sets validTax of the shop's voucher, only for kinds 6, 9, 10, 13 and 81;
// gives {"validTax": the flag}. Refuses INVALID_DATA with its message when
// the voucher is missing or of another kind.
Result<Json> change_movement_tax_flag(DbConn& conn, const Session& session, const TaxFlagChange& change);

}  // namespace mirel

#pragma once
// The three small edits of an import order that is ordered (2) or received
// (1): its supplier invoice code, its note with images, its labels. Each is
// one update of the order row; amounts, lines, payments, stock and books are
// not touched and no event is raised.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The bodies' forms ("validate"), each keeping only its route's keys:
// {orderId, invoiceCode: null or a text of at most 50 characters};
// {orderId, note: a text or null, noteImages: a list};
// {orderId, labelIds: a list of texts}. orderId is a non-empty text, and
// every other key must be present.
Result<Json> check_invoice_code_edit(Json& body);
Result<Json> check_note_edit(Json& body);
Result<Json> check_label_edit(Json& body);

// Status 1 or 2 pass; any other gives "INVALID_DATA" with "Chỉ đổi {label}
// được khi đơn nhập ở trạng thái Đang xử lý / Hoàn thành".
Status check_import_order_editable(const Json& order, std::string_view label);

// The edits of checked bodies, under the caller's lock; "NOT_EXIST_ORDER"
// when the shop has no such order. Give {}. The invoice code and note edits
// rebuild textSearch: the code, the new invoice code, the note, the active
// supplier's phone and name; the code, the new note, the order's supplier's
// name and phone.
Result<Json> change_import_order_invoice_code(DbConn& conn, const Session& session, const Json& body);
Result<Json> change_import_order_note(DbConn& conn, const Session& session, const Json& body);
Result<Json> change_import_order_labels(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel

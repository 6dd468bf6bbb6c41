#pragma once
// Debt entries of documents: a sale, rental, return or import order that is
// not settled in full when it takes effect leaves a PayBooks entry of type 1
// (the shop owes the contact) or 2 (the contact owes the shop) pointing back
// to it (referFromId, referFromName). When the document is cancelled or
// rewritten the entry is closed (kept, aliveStatus 0, remain 0, a reason
// after its note, its payments closed too) or deleted (with the payments'
// links to it). Only the newest debt entry of a document is ever looked at.
// Every write is followed by process_debt_amount. Under the caller's lock
// and transaction; store errors are returned unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/money/money_step.hpp"
#include "store/db.hpp"

namespace mirel {

// The document an entry points back to: (referFromId, referFromName).
struct DocumentRef {
  Json id;
  std::string kind;
};

// Writes {amount, remain (both make_json_number), type, contactId (the
// contact's), time, note[, referFromId, referFromName]} with write_pay_book,
// runs process_debt_amount and gives the stored entry.
Result<Json> write_debt_entry(DbConn& conn, std::string_view employee_id, std::string_view shop_id,
                                   const Json& time, double amount, std::int64_t type, const Json& contact,
                                   const std::optional<DocumentRef>& document, const Json& note);

// The sale's debt: type 1 "Bạn chưa trả lại tiền thừa cho đơn {}" when paid
// exceeds net, else type 2 "Ghi nợ cho đơn {}", for |paid - net|. Callers skip
// it when paid and net are loosely equal.
Result<Json> write_sell_order_pay_book(DbConn& conn, std::string_view employee_id, std::string_view shop_id,
                                       const Json& time, const Json& refer_from_id, double paid, double net,
                                       std::string_view code, const Json& contact);
// The import order's debt between shop and supplier, "Ghi nợ cho đơn nhập
// hàng {} từ {}" for |first - second| where first is what was paid and second
// the order's amount: type 1 (the shop owes) when first <= second, type 2
// (the supplier owes the overpayment back) when first > second.
Result<Json> write_import_order_pay_book(DbConn& conn, std::string_view employee_id, std::string_view shop_id,
                                         const Json& time, const Json& refer_from_id, double first, double second,
                                         std::string_view code, const Json& contact);
// Money still owed back after an order was made smaller (owed != refunded) or
// cancelled (not owed <= refunded); no document on the entry. None when
// nothing is owed.
Result<std::optional<Json>> write_order_update_refund_pay_book(DbConn& conn, std::string_view employee_id,
                                                               std::string_view shop_id, const Json& time, double owed,
                                                               double refunded, std::string_view kind,
                                                               std::string_view code, const Json& contact);
Result<std::optional<Json>> write_order_cancel_refund_pay_book(DbConn& conn, std::string_view employee_id,
                                                               std::string_view shop_id, const Json& time, double owed,
                                                               double refunded, std::string_view kind,
                                                               std::string_view code, const Json& contact);

// The document's newest debt entry (type 1 or 2) by createdAt, live only when
// asked, or none.
Result<std::optional<Json>> find_document_pay_books(DbConn& conn, const Json& refer_from_id, std::string_view kind,
                                                    const Json& contact_id, std::string_view shop_id, bool live_only);

// Closes the entry and the payments that paid it (refused, with nothing
// changed, by check_pay_book_editable). Gives {type, remain, contactId,
// shopId} of the entry as it was.
Result<Json> close_document_pay_book(DbConn& conn, const Json& entry, std::string_view reason);
// Closes the document's newest debt entry when it is live, adding its
// summary to changes.closed.
Status close_document_pay_book_if_alive(DbConn& conn, const Json& refer_from_id, std::string_view kind,
                                        const Json& contact_id, std::string_view shop_id, std::string_view reason,
                                        PayBookChanges& changes);
// Deletes the document's newest debt entry when it is live: a payment that
// gave it its whole amount is deleted, any other loses its share (amount,
// mapAmount, payForIds). Gives {payBook, listPayInfo, contextData}, or none.
Result<std::optional<Json>> delete_document_pay_book(DbConn& conn, const Json& context_data, const Json& refer_from_id,
                                                     std::string_view kind, const Json& contact_id,
                                                     std::string_view shop_id);

// True when the payload's contextData says the order route already booked
// the document's debt (posDebtOffsetHandled or retainedChangeHandled).
bool context_debt_already_handled(const Json& payload);

}  // namespace mirel

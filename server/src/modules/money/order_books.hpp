#pragma once
// The order books: everything a document route (sales, returns, rentals,
// imports, a contact's opening debt) writes into the money books, and the
// money module's own order payments. Other modules never write PayBooks or
// CashBooks themselves: they build their plans and checks and call the
// operations below, which take plain values and write the entries inside.
// Every operation runs on the caller's connection, under its lock and inside
// its transaction, returns the first error without undoing earlier writes
// (the caller's transaction decides) and raises nothing unless it says so.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/money/money_step.hpp"
#include "store/db.hpp"

namespace mirel {

// ==== Debt shares: paying (or giving back) part of a debt entry ====

// A debt entry after a share of it: remain - share and paid + share, each
// rounded to six decimals (a negative share gives the share back). The
// entry is settled when its remain is exactly 0; it stays live either way.
struct DebtAfterShare {
  double remain = 0;
  double paid = 0;
  bool settled() const { return remain == 0; }
};
DebtAfterShare debt_after_share(const Json& debt, double share);

// Writes the entry's remain and paid after the share (the PayBooks row of
// `pay_book_id`; `debt` is that row as read, its remain and paid read as 0
// when missing) and gives them. Store errors only.
Result<DebtAfterShare> pay_debt_share(DbConn& conn, const Json& pay_book_id, const Json& debt, double share);

// ==== Pay-book entries of documents ====

// Stores a pay-book entry for the contact: shop, employee, search text
// ([fullName, phone, note, amount]) and the contact's name and phone are
// filled in. Gives the stored row.
Result<Json> insert_pay_book(DbConn& conn, Json fields, const Json& contact, std::string_view shop_id,
                             std::string_view employee_id);

// Stores an entry the caller built whole (a counter offset's entries).
// Gives the stored row.
Result<Json> insert_pay_book_row(DbConn& conn, const Json& row);

// A contact's opening debt: stores the entry as built, then writes its
// running debt (`debt_amount`) on it. Gives the stored row.
Result<Json> insert_opening_pay_book(DbConn& conn, const Json& entry, const Json& debt_amount);

// Makes the shop's entries of these ids live (aliveStatus 1) or retired (0).
Status set_pay_books_alive(DbConn& conn, std::string_view shop_id, std::vector<Json> pay_book_ids, bool alive);

// A document's open debt entry owes `amount` more: amount and remain grow by
// it and the search text ([contact fullName, phone, the entry's note, the
// new amount]) is made again. Gives the entry with those changes.
Result<Json> grow_document_debt(DbConn& conn, Json debt, const Json& contact, double amount);

// ==== Cash-book entries of documents ====

// Sets shopId and employeeId on the caller's row and inserts it into
// CashBooks; gives the stored row with the table's defaults (new cashBookId,
// validTax true, empty noteImages, null classifyId/typeOfMoneyId/contactId).
// The caller moves the money source.
Result<Json> insert_cash_book_row(DbConn& conn, Json row, std::string_view shop_id, std::string_view employee_id);

// Writes `changes` on the cash entry (by its cashBookId).
Status update_document_cash_book(DbConn& conn, const Json& entry, const Json& changes);

// Deletes the shop's cash entries `rows` (by their cashBookId); nothing for
// no rows. The caller moves the money back.
Status delete_document_cash_books(DbConn& conn, std::string_view shop_id, const std::vector<Json>& rows);

// ==== The books of a cancelled import order ====

// Action of the shift lines written when a cancelled import's cash rows go.
inline constexpr std::string_view kDeleteImportOrderAction = "Delete_Import_Order";

// Deletes, one by one, the shop's CashBooks rows of the order (referFromName
// "Import_Order") and moves each one's money source back: a type 1 row
// (money in) takes its amount out, any other type puts it back. The balance
// key is the row's typeOfMoneyId without double quotes, stored as a float;
// one "Delete_Import_Order" shift line per row in the employee's open shift.
// A row without a text money type is deleted with no money move.
Status delete_import_order_cash_books(DbConn& conn, const Session& session, std::string_view order_id);

// Deletes the shop's PayBooks rows of the order ("Import_Order").
Status delete_import_order_pay_books(DbConn& conn, std::string_view shop_id, std::string_view order_id);

// ==== Receipts of orders and the contact's totals after them ====

// The built-in cash-book classifies: sales receipts, and money paid back on a
// return.
inline constexpr std::string_view kSalesIncomeClassifyId = "6ef12397-0278-52f5-9e08-c12eb8086068";
inline constexpr std::string_view kReturnFeeClassifyId = "645fd401-df5f-55bc-9066-81e5ece0c0af";

// A contact's debts after a recomputation: what it owes the shop and what the
// shop owes it.
struct ContactDebtTotals {
  double debtFromBuyer = 0;
  double debtFromSeller = 0;
};

// Writes the income CashBooks row (type 1, "Sell_Order", the sales classify)
// for `amount` taken on the order; nothing for an amount of 0 or NaN. The
// note says full or partial payment (already_paid + amount against the
// order's netAmount), received (status 5) or paid ahead, and carries the
// amounts of the order's kept-excess record when it has one. A truthy
// cash_book_id becomes the row's id. Store errors only.
Status insert_order_payment_cash_book(DbConn& conn, const Json& shop, const Json& order, double amount,
                                      double already_paid, const Json& type_of_money_id, const Json& time,
                                      std::string_view employee_id, const Json& cash_book_id);

// Recomputes the contact's buyer side and then its seller side from the pay
// book, moves its debt reminder when the debt has a start, and answers both
// totals as stored ((0, 0) for a contact that does not exist).
Result<ContactDebtTotals> write_contact_debt_totals(DbConn& conn, std::string_view shop_id,
                                                    std::string_view contact_id);

// The shop's CashBooks rows of one document (every column, the store's order).
Result<std::vector<Json>> select_cash_books_by_refer(DbConn& conn, std::string_view shop_id, std::string_view refer_id,
                                                     std::string_view refer_name);

// The label of a built-in classify: the first entry with that id in the
// shop's incomeClassifies, then feeClassifies; none when there is none or its
// label is no scalar.
std::optional<std::string> shop_classify_label(const Json& shop, std::string_view classify_id);

// The search text of a cash-book row: the classify's label (when the shop has
// one), the amount and the note.
std::string cash_book_search_text(const Json& shop, std::string_view classify_id, double amount, std::string_view note);

// The fullName of the order's Contact object, "undefined" without one (the
// receipt notes name the customer so).
std::string order_customer_name(const Json& order);

// ==== Money-source moves of orders ====
// The order routes' writer of money-source balances (Shops.mapSourceMoney:
// source id -> balance). Every movement is also a ShiftLines row of the
// acting employee's open cashier shift. It stands on the money books' shared
// core (money_sources.hpp) and keeps its own edge rules: any movement
// without a source key or with an amount that is not finite refuses the
// whole list, and a missing shop row is "not auth".

// One signed change of one money source: positive adds money to it.
struct MoneySourceMovement {
  Json typeOfMoneyId;  // keyed by its scalar text (a number 3 is key "3")
  double amount = 0;
};

// The refusal of a movement without a source key or a finite amount.
inline constexpr const char* kBadMovementMessage = "Nguồn tiền hoặc số tiền không hợp lệ.";

// Applies the movements one after the other to the shop's balances (a
// balance is read leniently, a missing one as 0; a new source is appended)
// and writes the map back, then writes one ShiftLines row {action, amount,
// typeOfMoneyId, shiftId, shopId} per movement into the employee's open
// shift, if there is one. An empty list reads and writes nothing. Refuses
// INVALID_DATA kBadMovementMessage before writing anything, and "not auth"
// when the shop has no row; store errors come back unchanged (what was
// written before them stays for the caller's transaction to decide).
Status record_money_source_movements(DbConn& conn, std::string_view shop_id, std::string_view employee_id,
                                     std::span<const MoneySourceMovement> movements, std::string_view action);

// The movement that undoes a CashBooks row: its typeOfMoneyId (null when
// missing) and its amount, taken out of the source for a receipt (type 1)
// and put back for any other type.
MoneySourceMovement cash_book_reversal_amount(const Json& cash_book);

// Takes the document's cash entries out of the books: moves `undo` (the
// caller's reading of what each row did to its source) under `action`, then
// deletes the rows. Refusals and errors as record_money_source_movements.
Status remove_document_receipts(DbConn& conn, std::string_view shop_id, std::string_view employee_id,
                                const std::vector<Json>& rows, std::span<const MoneySourceMovement> undo,
                                std::string_view action);

// One movement per row that undoes a receipt: its typeOfMoneyId and minus
// its amount, whatever its type.
std::vector<MoneySourceMovement> negated_money_amounts(const std::vector<Json>& rows);

// ==== A contact's running debt ====
// Each PayBooks entry carries `debtAmount`, the running debt of its side
// (buyer: types 2, 22, 44; seller: every other type, raised by 1 and lowered
// by 11, 33) right after it, in chain order (time, createdAt, payBookId);
// the contact carries the last value of each side (debtFromBuyer,
// debtFromSeller), the debt start (lastTimePayBook) and the reminder
// (remindTimeDebt).

// The running debt after one entry: a live entry (aliveStatus truthy) of
// type 1 or 2 adds its amount, of type 11, 22, 33 or 44 takes it off; any
// other entry leaves x as it is. A result with a fraction is rounded to six
// decimals.
double apply_pay_book_to_debt(const Json& entry, double x);

// Rewrites the chain of the changed entry's side from the newest live entry
// strictly before it onward (closed entries are walked too and repeat the
// value before them), sets the contact's side total to the last value, and
// moves the debt start and the reminder. `entry` is the row as stored after
// a write, or as read before it was closed or deleted; it must carry shopId,
// contactId, payBookId, time, createdAt and type. Rows written before an
// error keep their values.
Status recompute_contact_debt(DbConn& conn, const Json& entry);
// The same, never failing: an error is written to standard error as
// "processDebtAmount {shopId} {contactId}: {error}" and the caller goes on.
void process_debt_amount(DbConn& conn, const Json& entry);

// Recomputes one side of a contact (the side of `type`: 2, 22 or 44 the
// buyer side, any other the seller side) from 0 over all its rows of the
// shop, writing only the rows whose stored value is null or off by more than
// 0.000001, and sets the contact's side total to the final running debt,
// which it gives back. Rows written before an error keep their values.
Result<double> rebuild_contact_debt_side(DbConn& conn, const Json& shop_id, const Json& contact_id,
                                         std::int64_t type);

// Both sides rebuilt so (buyer first), then the debt start and the reminder
// moved (find_debt_start_time with no changed entry, a reminder in the past
// kept). For a contact that received moved rows, or whose order payments
// were written wholesale.
Status rebuild_contact_debt(DbConn& conn, const Json& shop_id, const Json& contact_id);

// The side of `entry` (a PayBooks row an order payment has just added,
// raised or removed; it need not exist any more) rebuilt from 0 so, then the
// debt start and the reminder moved as recompute_contact_debt moves them.
Status refresh_contact_debt_after_payment(DbConn& conn, const Json& entry);

// The time the contact's current debt began (one time for both sides), or
// none: the time of the newest live payment or offset when the running debt
// after it is above 0 (or exactly 0 and it is the changed entry or the
// contact's newest live entry); otherwise the time of the oldest live debt
// (type 1 or 2) after that payment (after the epoch when there is none).
Result<std::optional<Json>> find_debt_start_time(DbConn& conn, const Json& contact_id, const Json& shop_id,
                                                 const std::optional<Json>& changed);

// Writes lastTimePayBook = `start` and, following the contact's own delay
// (remindDebtAfterDays) or, when that is null or 0 with no live reminder, the
// shop's configRemindDebt, the new remindTimeDebt = start + days. With
// `skip_expiry` a reminder in the past is kept. A missing contact writes
// nothing and is no error.
Status update_debt_remind_time(DbConn& conn, const Json& start, const Json& contact_id, bool skip_expiry);

// ==== The order payments behind a pay-book payment ====
// A payment through the pay book settles one or more debt entries at once
// (payForIds, with the share of each in mapAmount); for every debt that an
// order caused it left one OrderPays row on that order, at the payment's
// time and with the debt's share. Before such a payment is undone, the rows
// to take back are found here, and a book that no longer agrees with the
// orders' payments is refused. Reads only.

// The order payment that one settled debt made: the matched OrderPays row,
// and every payment of that order by time, then in insertion order (the
// matched one included). As JSON: {"payment": ..., "payments": [...]}.
struct OrderPayMatch {
  Json payment;
  Json payments;

  Json to_json() const;
};

// Refusals of the check; the cancellations of pay-book payments answer them.
inline constexpr const char* kMissingRelatedDebtMessage =
    "Thiếu khoản nợ liên quan. Vui lòng đối soát trước khi hủy thanh toán.";
inline constexpr const char* kOrderPayMismatchMessage =
    "Thanh toán của đơn không khớp sổ nợ. Vui lòng đối soát trước khi hủy giao dịch.";

// `payment` is the pay-book payment (time, payForIds, mapAmount read);
// `related` holds the settled debts keyed by payBookId. Gives, in payForIds
// order, one OrderPayMatch (as JSON) per debt of a "Sell_Order",
// "Return_Order", "Import_Order" or "Return_Import" document, keyed by the
// debt's id; debts of other documents are passed over. The match is the
// order payment with the payment's time (compared as instants; two missing
// times are equal) and the debt's share (both rounded to six decimals); of
// several, the one with the single latest createdAt. Refuses INVALID_DATA
// kMissingRelatedDebtMessage when a settled debt is not in `related` (or
// `related` is no object), and kOrderPayMismatchMessage when no payment, or
// no single one, matches; store errors come back unchanged. A payment that is
// no object, or settles nothing, gives an empty object.
Result<Json> check_order_pays_match_pay_books(DbConn& conn, const Json& payment, const Json& related);

// ==== Undoing a pay-book payment ====
// The debt entries it settled get their shares back, the payment entry
// goes, the listeners hear "Cancel_Pay_Data" with the order payments to take
// back, and the contact's running debt is rebuilt.

// `payment` is the PayBooks row of the payment (payBookId, contactId,
// payForIds, mapAmount, time). Refuses as check_order_pays_match_pay_books
// does when the orders' payments no longer agree with the book; store errors
// come back unchanged. Runs under the caller's lock and transaction.
Status cancel_pay_book_payment(DbConn& conn, const Session& session, const Json& payment,
                               std::span<const EventListener> listeners);

// ==== Removing a document's books on a clean cancel ====

// Deletes the shop's CashBooks rows of the document one by one, each followed
// by the movement that undoes it on its money source, recorded under
// `action`. A movement the source writer refuses (a row without a usable type
// of money) is skipped and the row stays deleted; store errors end the call.
Status delete_cash_books_by_refer(DbConn &conn, std::string_view action, std::string_view employee_id,
                                  std::string_view refer_id, std::string_view refer_name, std::string_view shop_id);

// Deletes the shop's PayBooks rows of the document.
Status delete_pay_books_by_refer(DbConn &conn, std::string_view shop_id, std::string_view refer_id,
                                 std::string_view refer_name);

// A clean cancel's removal of the document's books: its cash-book entries
// (with their money moves, under `action`) and its pay-book entries, unless
// its debt entry (`debt`, null when it has none) already shows a payment, in
// which case the books stay.
Status delete_document_books_unless_paid(DbConn &conn, std::string_view action, std::string_view employee_id,
                                         std::string_view shop_id, std::string_view refer_id,
                                         std::string_view refer_name, const Json &debt);

// The rows' cashBookId texts as JSON texts (the empty text for a row without
// one), in order: the values of an In condition on cashBookId.
std::vector<Json> collect_cash_book_ids(const std::vector<Json> &rows);

// ==== The receipts of a split pre-order ====
// Each payment of the two new orders draws on the parent's receipts of the
// same money source and time, and each receipt is re-pointed (or split) to
// the orders that drew on it. No money moves between sources.

// INVALID_DATA "Khoản thanh toán và phiếu thu của đơn không khớp. Vui lòng
// kiểm tra trước khi tách đơn."
ApiError split_payment_mismatch_error();

// Whether a payment of a split order may draw on a receipt of the parent:
// the same typeOfMoneyId as JSON values (a missing key reads as null) and the
// same instant (time_value_to_millis), two times that do not read counting
// as the same. The split's own check before its event uses this, so a split
// it lets through is one the cash-book step can place whole.
bool split_payment_matches_receipt(const Json& payment, const Json& receipt);

// kSplitPreOrder: refuses the whole split (mismatch error, nothing
// written) when a payment finds too little receipt money of its source and
// time, or receipt money is left that no payment took; amounts compare
// exactly. Payment vouchers and receipts of amount 0 stay with the parent.
Status split_order_cash_books(DbConn& conn, const Session& session, const Json& payload);

// Event -> "CashBook" step of split orders, for the money listener.
std::span<const MoneyStep> split_cash_steps();

}  // namespace mirel

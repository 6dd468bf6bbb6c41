#pragma once
// The debt statement of one contact: every open debt of one side of the pay
// book with the document it comes from, its product lines and the fees,
// discounts and up-front payment between the sum of those lines and the debt.
// Pure builders over JSON rows: nothing here reads a table or fails. The
// loaders that feed them and the reconciliation live in open_debts.hpp; the
// debt detail report reuses the line helpers.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "store/records.hpp"

namespace mirel {

// Document id text (json_text_null_as_empty of its orderId) -> the SellOrders
// or ImportOrders row with its lines under "SellLines" / "ImportLines", each
// line carrying its product (ten columns, or null) under "Product".
using StatementDocumentMap = std::unordered_map<std::string, Json>;

// The three equalities of a contact's live entries, in this order: shopId,
// contactId (both as texts), aliveStatus 1. Callers append their own.
std::vector<StoreFilter> live_pay_book_filters(const std::string& shop_id, const std::string& contact_id);

// The entry's paid as a number when it is not null; else amount - remain when
// positive, else 0.
double pay_book_paid_amount(const Json& row);

// A copy of the row's payBookId, or none without a row.
std::optional<Json> optional_pay_book_id(const Json* row);

// The line's product: its "Product" when not null; a repair line (productId
// present, not null and equal to the line's shopId) the fixed repair service;
// else null. The label: the product's productName, else the line's, else
// "Sản phẩm", followed by "(" + the property values joined by "-" + ")" when
// the product has a non-empty properties list.
std::pair<Json, std::string> resolve_line_product(const Json& line);

// A copy of the first present, non-null of priceReal, priceCost, price; else
// the integer 0 (also for a line that is no object).
Json line_price_value(const Json& line);

// A copy of the first truthy of optionOrderCode, orderCode, warehouseCode of
// the document; null when none is or there is no document.
Json document_display_code(const Json* document);

// The line array of a document: SellLines when a list, else ImportLines
// when a list, else an empty list.
const Json& document_line_array(const Json& document);

// moneyRedeem + moneyDiscount + moneyPromotion + moneyBirthday +
// moneyReminder of a sale, each read as a number.
double sell_order_discount_total(const Json& document);

// The fees and discounts a debt of that kind (its referFromName) shows
// between its document's lines and its amount, each only when above 0, in
// order: a sale's "Phí khác", "Phí vận chuyển", "Chiết khấu" (negative); an
// import's or import return's "Phí", "Giảm giá" (negative); a return's "Phí"
// (negative). Other kinds (rents included) have none.
struct DocumentAdjustment {
  const char* label;
  double amount;
};
std::vector<DocumentAdjustment> document_adjustments(const Json& kind, const Json& document);

// {"kind": "adjustment", "info": label, "netAmount": amount}.
Json make_adjustment_line(const std::string& label, double amount);

// One open debt as a statement item (payBookId, time, code, sourceLabel,
// info, note, referFromId, referFromName, sourceUnavailable, amount, paid,
// remain, detailLines), its document looked up in `documents`.
Json build_statement_item(const StatementDocumentMap& documents, std::int64_t type, const Json& row);

// The statement (generatedAt now, type, title, totalDebt, contact, shop,
// items) of the open debts in their given order. `type` is 1 (what the
// contact owes) or 2 (what the shop owes).
Json build_debt_statement(const std::vector<Json>& open_debts, const StatementDocumentMap& documents,
                          const Json& shop, const Json& contact, std::int64_t type);

}  // namespace mirel

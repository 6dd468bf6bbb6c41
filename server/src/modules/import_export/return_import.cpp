/*
 * Stores a return to a supplier and builds both the answer and the event payload from it. The
 * header is completed first, then lines, header, payment and the parent's returnLevel are written
 * in turn, and only after that are products and supplier attached for display. A failing write
 * ends the function at once, so undoing the earlier ones is left to the caller's transaction.
 */
#include "modules/import_export/return_import.hpp"

#include <set>

#include "modules/events/import_export.hpp"
#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/request_checks.hpp"
#include "modules/events/refer_names.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// The members the writer adds to the header before it is stored.
void complete_header(Json& header, const Json& lines, const Json& supplier) {
  // One time text serves time, changeStatusTime and trackingTime, and later the payment row, so
  // they agree. The present time is used only when the header has no text there.
  const Json& given_time = field_or_null(header, "time");
  const std::string time = given_time.is_string() ? given_time.get<std::string>() : format_now_iso();
  // The set counts a product once however many lines it has: lines A, A and B with quantities 2, 3
  // and 1 give noProduct 2 and noQuantity 6.
  std::set<std::string> ids;
  double quantity = 0;
  for (const Json& line : lines) {
    ids.insert(text_member(line, "productId"));
    quantity += number_field(line, "quantity");
  }
  header["kindOfOrder"] = std::int64_t{kReturnImportKind};
  header["status"] = kReturnImportStatus;
  header["time"] = time;
  header["changeStatusTime"] = time;
  header["noProduct"] = ids.size();
  header["noQuantity"] = make_json_number(quantity);
  header["textSearch"] = normalize_search_text(
      {search_part(field_or_null(header, "warehouseCode")), search_part(field_or_null(supplier, "phone")),
       search_part(field_or_null(supplier, "fullName")), search_part(field_or_null(header, "note"))});
  header["trackingTime"] = Json{{std::to_string(kReturnImportStatus), time}};
  // A return without money paid gets an empty list, even if the header names a typeOfMoneyId.
  header["typeOfMoneyIds"] =
      number_field(header, "moneyPay") > 0 ? Json::array({field_or_null(header, "typeOfMoneyId")}) : Json::array();
}

// The supplier as the answer shows it: when the return is not paid in full
// and the supplier is an object, its debtFromBuyer grows by the unpaid rest
// (netAmount - moneyPay of the stored row). The event keeps the supplier
// as given.
Json supplier_after_return(const Json& supplier, const Json& stored) {
  const double net = number_field(stored, "netAmount");
  const double paid = number_field(stored, "moneyPay");
  // Written as a negation so that a NaN amount also returns the supplier unchanged.
  if (!(net > paid) || !supplier.is_object()) return supplier;
  Json after = supplier;
  // With netAmount 100, moneyPay 30 and an earlier debt of 50, the debt shown is 120.
  after["debtFromBuyer"] = make_json_number(net + number_field(supplier, "debtFromBuyer") - paid);
  return after;
}

}  // namespace

// `header` and `lines` are taken by value because both are changed here; the supplier stays const,
// and its raised debt is put on a copy.
Result<ReturnImportRecord> create_return_import_record(DbConn& conn, const Session& session, Json header, Json lines,
                                                       const Json& supplier, const Json& shop, const Json& products,
                                                       const Json& class_stock, double remaining) {
  complete_header(header, lines, supplier);
  // Lines are stored as the caller built them, less their null members; nothing is added to them
  // first.
  for (const Json& line : lines) {
    if (auto ok = insert_row_only(conn, kImportLinesTable, strip_null_fields(line)); !ok) return fail(ok.error());
  }
  auto stored = insert_row(conn, kImportOrdersTable, strip_null_fields(header));
  if (!stored) return fail(stored.error());
  // The id is read from the stored row, since the payment below has to refer to it.
  const std::string order_id = text_member(*stored, "orderId");
  const double money_pay = number_field(header, "moneyPay");
  // Money that comes from a recall gets no payment row here, though moneyPay still counts as paid
  // in the supplier's debt.
  if (money_pay > 0 && !truthy_field(field_or_null(header, "extraInfo"), "moneyFromRecall")) {
    auto pay = insert_import_order_pay(conn, session.shopId, order_id, field_or_null(header, "typeOfMoneyId"), money_pay,
                                       text_member(header, "time"), 2, kReturnImportStatus, kReferReturnImport);
    if (!pay) return fail(pay.error());
  }
  const std::string parent = text_member(header, "parentId");
  if (!parent.empty()) {
    // `remaining` is worked out by the caller: 3 left gives returnLevel 1, nothing left gives 2. A
    // return without a parentId skips this step.
    if (auto ok = update_import_order(conn, parent, Json{{"returnLevel", remaining > 0 ? 1 : 2}}); !ok) {
      return fail(ok.error());
    }
  }
  // Done after the inserts, so that the product copies reach the answer and the event but not the
  // stored line rows. A product missing from the map becomes null.
  for (Json& line : lines) {
    const Json* product = member_of(products, text_member(line, "productId"));
    line["Product"] = product != nullptr ? *product : Json(nullptr);
  }
  (*stored)["ImportLines"] = std::move(lines);
  (*stored)["Contact"] = supplier_after_return(supplier, *stored);
  // Must be built before `stored` is moved away below. Its returnImport is a copy that already
  // holds ImportLines and the Contact with the raised debt.
  Json payload = {
      {"returnImport", *stored}, {"customer", supplier},         {"shop", shop},
      {"mapProducts", products}, {"inventoryData", class_stock}, {"contextData", build_context_data(session, false)}};
  return ReturnImportRecord{std::move(*stored), std::move(payload)};
}

}  // namespace mirel

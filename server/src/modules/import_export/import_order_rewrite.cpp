/*
 * Replaces a stored import order by deleting its rows and inserting new ones made from the stored
 * order, the checked body and the loaded products. Payments are not replaced: they are lowered in
 * place when the total falls. The inserted row then serves both as the answer and as part of the
 * event payload, which is assembled here but emitted by the caller.
 */
#include "modules/import_export/import_order_rewrite.hpp"

#include <string>

#include "modules/events/import_export.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/request_checks.hpp"
#include "modules/orders/order_pays.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// The stored object with every member of the body's object written over it.
Json merged_meta_info(const Json& stored, const Json& sent) {
  // The merge goes one level deep: stored {"a": 1, "b": 2} with sent {"b": 3} gives {"a": 1, "b":
  // 3}, and a nested object is replaced whole.
  Json out = stored.is_object() ? stored : Json::object();
  if (sent.is_object()) {
    for (auto it = sent.begin(); it != sent.end(); ++it) out[it.key()] = it.value();
  }
  return out;
}

// Fields read from the stored order can't be changed by the request, even if the body names them.
Json rewritten_order(const Session& session, const ImportOrderRewrite& in, const std::string& time) {
  const Json& stored = in.stored;
  const Json& body = in.body;
  const double new_total = number_field(body, "netAmount");
  // A stored moneyPay of 500 with a new total of 300 becomes 300; one of 200 stays 200.
  const bool pay_falls = new_total < number_field(stored, "moneyPay");
  double quantity = 0;
  for (const Json& line : in.lines) quantity += number_field(line, "quantity");
  // The type test also guards the const lookup, which needs the key to exist. Just the ordered
  // status gets a new time; the order's other status times remain.
  Json tracking = field_or_null(stored, "trackingTime").is_object() ? stored["trackingTime"] : Json::object();
  tracking[std::to_string(kImportStatusOrdered)] = time;
  Json order = Json::object();
  for (std::string_view key : {"typeOfMoneyIds", "labelIds"}) order[std::string(key)] = field_or_null(stored, key);
  for (std::string_view key : {"productIds", "moneyDiscount"}) order[std::string(key)] = field_or_null(body, key);
  for (std::string_view key : {"createdAt", "kindOfOrder", "returnLevel", "parentId"})
    order[std::string(key)] = field_or_null(stored, key);
  // noProduct is the size of a map keyed by productId, so two lines of the same product count
  // once, though both add to noQuantity.
  order.update(Json{{"shopId", session.shopId},
                    {"status", kImportStatusOrdered},
                    {"orderId", field_or_null(stored, "orderId")},
                    {"employeeId", session.ownerId},
                    {"noProduct", in.new_products.size()},
                    {"productAmount", field_or_null(body, "productAmount")},
                    {"netAmount", field_or_null(body, "netAmount")},
                    {"time", time},
                    {"typeOfMoneyId", field_or_null(stored, "typeOfMoneyId")},
                    {"moneyPay", pay_falls ? field_or_null(body, "netAmount") : field_or_null(stored, "moneyPay")},
                    {"noQuantity", make_json_number(quantity)},
                    {"changeStatusTime", time},
                    {"trackingTime", std::move(tracking)}});
  // These come from the body alone. A note left out of the request is not carried over from the
  // stored order.
  for (std::string_view key : {"contactId", "note", "noteImages", "discountType", "discountValue", "fee"})
    order[std::string(key)] = field_or_null(body, key);
  order["metaInfo"] = merged_meta_info(field_or_null(stored, "metaInfo"), field_or_null(body, "metaInfo"));
  order["warehouseCode"] = field_or_null(stored, "warehouseCode");
  order["invoiceCode"] = field_or_null(body, "invoiceCode");
  // Rebuilt in full because the invoice code, the note and the supplier can all change with an
  // update. The list's text search runs on this column.
  order["textSearch"] = normalize_search_text(
      {search_part(field_or_null(stored, "warehouseCode")), search_part(field_or_null(body, "invoiceCode")),
       search_part(field_or_null(body, "note")), search_part(field_or_null(in.supplier, "phone")),
       search_part(field_or_null(in.supplier, "fullName"))});
  // Taken whole from the body, so stored keys that must survive have to be copied into the body
  // beforehand.
  order["extraInfo"] = field_or_null(body, "extraInfo");
  return strip_null_fields(order);
}

// Lowers the stored payments, walked in their stored order, so that they add
// up to at most `new_total`; each keeps the amount it had before any update
// as originAmount.
Status lower_payments(DbConn& conn, const Session& session, const Json& pays, double new_total) {
  if (!pays.is_array()) return {};
  // With payments of 300 and 200 and a new total of 400, the first keeps 300 and leaves 100, the
  // second is cut to 100, and later ones get 0.
  double rest = new_total;
  for (const Json& pay : pays) {
    const Json& origin = field_or_null(pay, "originAmount");
    // A payment lowered earlier from 200 to 100 still passes 200 here, so repeated cuts don't lose
    // the first amount.
    const double before = read_json_f64(is_value_truthy(origin) ? origin : field_or_null(pay, "amount"));
    const double amount = number_field(pay, "amount");
    const double left = rest - amount;
    double kept = amount;
    if (left >= 0) {
      rest = left;
    } else {
      kept = rest;
      rest = 0;
    }
    // Called for unchanged payments too, with kept equal to the current amount.
    if (auto cut = cut_order_pay(conn, session.shopId, field_or_null(pay, "orderPayId"), before, kept); !cut)
      return cut;
  }
  return {};
}

}  // namespace

Result<RewrittenImportOrder> rewrite_import_order(DbConn& conn, const Session& session, const ImportOrderRewrite& in) {
  const Json& stored_id = field_or_null(in.stored, "orderId");
  const Json order_id = stored_id.is_string() ? stored_id : Json("");
  // The body must already hold time as text, since get_ref throws on another type. This time goes
  // into the rows, while `now` goes into the payload as the moment of the write.
  const std::string& time = in.body["time"].get_ref<const std::string&>();
  const std::string now = format_now_iso();
  const Json& contact_id = field_or_null(in.body, "contactId");
  // Deleting has to come first: the new rows carry the same orderId and shop, so a later delete
  // would remove them as well.
  for (std::string_view table : {kImportLinesTable, kImportOrdersTable}) {
    auto removed = delete_rows(conn, table, {F::Eq("orderId", order_id), F::Eq("shopId", session.shopId)});
    if (!removed) return fail(removed.error());
  }
  const double new_total = number_field(in.body, "netAmount");
  // Compares the totals, not the paid amount. A drop from 500 to 400 with 300 paid walks the
  // payments but leaves their amounts as they are.
  if (number_field(in.stored, "netAmount") > new_total) {
    if (auto ok = lower_payments(conn, session, field_or_null(in.stored, "OrderPays"), new_total); !ok)
      return fail(ok.error());
  }
  Json lines = Json::array();
  for (const Json& line : in.lines) {
    // Relies on a text productId in each line, as get throws on anything else.
    const Json& product = field_or_null(in.new_products, field_or_null(line, "productId").get<std::string>());
    auto row =
        insert_row(conn, kImportLinesTable, build_import_line_row(session, line, product, order_id, contact_id, time));
    if (!row) return fail(row.error());
    Json shown = line;
    shown["Product"] = product;
    lines.push_back(std::move(shown));
  }
  // ImportLines and Contact are added after the insert, so they belong to the returned JSON and
  // not to the columns written.
  auto order = insert_row(conn, kImportOrdersTable, rewritten_order(session, in, time));
  if (!order) return fail(order.error());
  (*order)["ImportLines"] = std::move(lines);
  (*order)["Contact"] = in.supplier;
  // The payload takes its own copy of the order, which is moved into the result just below.
  // oldImportOrder shows the payments as they were loaded, before any lowering.
  Json payload = {{"newImportOrder", *order},
                  {"oldImportOrder", in.stored},
                  {"newCustomer", in.supplier},
                  {"shop", in.shop},
                  {"mapOldProducts", in.old_products},
                  {"mapNewProducts", in.new_products},
                  {"time", now},
                  {"employeeId", session.ownerId},
                  {"refundData", in.refund},
                  {"contextData", build_context_data(session, false)}};
  return RewrittenImportOrder{std::move(*order), std::move(payload)};
}

}  // namespace mirel

/*
 * Changes the prices of a completed import order while its quantities stay fixed.
 * check_change_price_body vets the request first, and change_import_order_price relies on that
 * when it reads orderId as text. It loads the stored order, runs the checks on status, supplier,
 * amounts, lines, payments and products, and then rewrites the lines and the order row. The order
 * as loaded before the writes is kept to the end, because the price comparison and the event need
 * the old values beside the new ones.
 */
#include "modules/import_export/change_price.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "modules/import_export/debt_offset_guard.hpp"
#include "modules/import_export/document_lookups.hpp"
#include "modules/events/import_export.hpp"
#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "text/number_text.hpp"
#include "modules/import_export/order_body.hpp"
#include "modules/import_export/price_change_by_classify.hpp"
#include "modules/import_export/request_checks.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// Compares the body's lines with the stored ones: they must name the same
// products, and the quantities must stay. Gives productId -> stored lineId
// (the later stored line of a product wins) and whether a price changed.
struct StoredLineMatch {
  std::unordered_map<std::string, Json> line_ids;
  bool price_changed = false;
};

// Distinct product ids are counted on the stored side, so stored lines A, A, B call for two body
// lines. The count and the ids are checked before any quantity, so a differing product set gives
// the plain validation error and not the quantity message.
Result<StoredLineMatch> match_stored_lines(const Json& stored_lines, const Json& lines) {
  std::unordered_set<std::string> stored_ids;
  for (const Json& stored : stored_lines) stored_ids.insert(text_member(stored, "productId"));
  if (lines.size() != stored_ids.size()) return fail_validate();
  for (const Json& line : lines) {
    if (!stored_ids.contains(text_member(line, "productId"))) return fail_validate();
  }
  StoredLineMatch match;
  for (const Json& stored : stored_lines) {
    const std::string id = text_member(stored, "productId");
    match.line_ids[id] = field_or_null(stored, "lineId");
    for (const Json& line : lines) {
      if (text_member(line, "productId") != id) continue;
      const double before = number_field(stored, "quantity");
      const double after = number_field(line, "quantity");
      // The comparison is exact, without tolerance: a stored 2 against a sent 2.5 is refused, and
      // the message shows both numbers.
      if (!(before == after)) {
        return fail(make_invalid_data_error("Có sản phẩm bị thay đổi số lượng (cũ: " + number_text_exact(before) +
                                            ", mới: " + number_text_exact(after) +
                                            "). Chức năng đổi giá nhập không cho phép đổi số lượng."));
      }
      if (!(number_field(stored, "priceCost") == number_field(line, "priceCost"))) match.price_changed = true;
    }
  }
  return match;
}

// The checks of the stored order up to its supplier: existence, the debt
// guard, status 1, an active supplier. Gives the supplier row.
Result<Json> check_repriceable_order(DbConn& conn, const Session& session, const Json& detail) {
  const std::string order_id = detail["orderId"].get<std::string>();
  // The debt guard is asked just for orders with money taken from debt. It comes before the status
  // test, so an order failing both reports the debt error.
  if (import_money_from_debt(detail) > 0) {
    if (auto ok = check_order_debt_not_offset(conn, session.shopId, order_id); !ok) return fail(ok.error());
  }
  if (integer_field(detail, "status") != kImportStatusCompleted) return fail_code("STATUS_INVALID_UPDATE");
  const Json& contact_id = field_or_null(detail, "contactId");
  auto supplier =
      find_active_contact_of_shop(conn, contact_id.is_string() ? contact_id.get<std::string>() : "", session.shopId);
  if (!supplier) return fail(supplier.error());
  // The lookup has two layers: an error means the read failed, an empty value means that no active
  // supplier was found, which gets its own code.
  if (!*supplier) return fail_code("NOT_EXIST_CUSTOMER");
  return std::move(**supplier);
}

// The money guards: the order's live debt entry must have no payment, and
// what was paid must not exceed the new total.
Status check_paid_money(DbConn& conn, const Session& session, const Json& detail, const Json& body) {
  auto debt = find_order_debt_pay_book(conn, detail["orderId"].get<std::string>(), session.shopId);
  if (!debt) return fail(debt.error());
  // An order without a debt entry passes this test, as does one whose entry has nothing paid yet.
  if (*debt && number_field(**debt, "paid") > 0) return fail_code("CAN_NOT_UPDATE_WHEN_EXIST_PAYBOOK_HISTORY");
  // Equal amounts pass: with 500 already paid, a new total of 500 is accepted and 499 is refused.
  if (number_field(detail, "moneyPay") > number_field(body, "netAmount")) return fail_code("NET_AMOUNT_SMALL_THAN_MONEY_PAY");
  return {};
}

// Rows are addressed by the lineId that match_stored_lines took from the store, not by an id from
// the request. Just the price and the two amounts are written. A failed update returns at once,
// when earlier lines have already been written through conn.
Status rewrite_priced_lines(DbConn& conn, const Json& lines, const StoredLineMatch& match) {
  for (const Json& line : lines) {
    auto stored = match.line_ids.find(text_member(line, "productId"));
    if (stored == match.line_ids.end()) continue;
    Json changes = {{"priceCost", field_or_null(line, "priceCost")},
                    {"netAmount", field_or_null(line, "netAmount")},
                    {"productAmount", field_or_null(line, "productAmount")}};
    auto updated = update_rows(conn, kImportLinesTable, changes, {F::Eq("lineId", stored->second)});
    if (!updated) return fail(updated.error());
  }
  return {};
}

// The order's new amounts and texts; discountType, discountValue, note and
// noteImages stay as stored when the body does not carry them.
Json repriced_order_changes(const Json& body, const Json& detail, const Json& supplier) {
  Json changes = Json::object();
  for (std::string_view key :
       {"productAmount", "netAmount", "discountType", "discountValue", "fee", "note", "noteImages"})
    changes[std::string(key)] = field_or_null(body, key);
  // An absent key was set to null above, and writing that null would wipe the stored value, so it
  // is taken out again. productAmount, netAmount and fee are not in this list and are written even
  // when null.
  for (std::string_view key : {"discountType", "discountValue", "note", "noteImages"}) {
    if (!member_of(body, key)) changes.erase(std::string(key));
  }
  changes["textSearch"] = normalize_search_text(
      {search_part(field_or_null(detail, "warehouseCode")), search_part(field_or_null(detail, "invoiceCode")),
       search_part(field_or_null(body, "note")), search_part(field_or_null(supplier, "phone")),
       search_part(field_or_null(supplier, "fullName"))});
  return changes;
}

}  // namespace

namespace {

constexpr FieldRule kChangePriceRules[] = {{"orderId", FieldKind::NonEmptyText, true, false}};
constexpr FieldRule kChangePriceLineRules[] = {
    {"priceCost", FieldKind::Number, true, false},
    {"quantity", FieldKind::Number, true, false},
    {"productAmount", FieldKind::Number, true, false},
    {"netAmount", FieldKind::Number, true, false},
};

}  // namespace

// The checks run from the outside in: the order's own fields, its amounts, the shape of the line
// list, then the numbers of each line. The first failure is returned. The result is the picked
// body, not raw.
Result<Json> check_change_price_body(Json& raw) {
  auto body = pick_import_body_fields(raw, {"orderId", "productAmount", "netAmount", "moneyDiscount", "fee",
                                            "discountValue", "discountType", "note", "noteImages", "ImportLines"});
  if (!body) return body;
  if (auto ok = check_fields(*body, kChangePriceRules); !ok) return fail(ok.error());
  if (auto ok = check_order_amount_fields(*body, false); !ok) return fail(ok.error());
  auto lines = validate_order_lines_shape(*body, "ImportLines");
  if (!lines) return fail(lines.error());
  for (const Json& line : *lines) {
    if (auto ok = check_fields(line, kChangePriceLineRules); !ok) return fail(ok.error());
  }
  return body;
}

Result<Json> change_import_order_price(DbConn& conn, const Session& session, const Json& checked,
                                       std::span<const EventListener> listeners) {
  Json body = checked;
  // Shop and employee are set from the session, replacing any such values in the body. The
  // employee recorded is the session's ownerId.
  body["shopId"] = session.shopId;
  body["employeeId"] = session.ownerId;
  const std::string order_id = body["orderId"].get<std::string>();
  auto detail = load_import_order_detail(conn, order_id, session.shopId, kImportLineProductColumns,
                                         std::span<const std::string_view>(kImportContactColumns));
  if (!detail) return fail(detail.error());
  if (!*detail) return fail_code("NOT_EXIST_ORDER");
  auto supplier = check_repriceable_order(conn, session, **detail);
  if (!supplier) return fail(supplier.error());
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  const Json& lines = body["ImportLines"];
  if (auto ok = check_order_amounts(body, lines, *shop); !ok) return fail(ok.error());
  const Json& stored_lines = field_or_null(**detail, "ImportLines");
  auto match = match_stored_lines(stored_lines.is_array() ? stored_lines : Json::array(), lines);
  if (!match) return fail(match.error());
  // An edit counts as a change when a total or a line price differs. With netAmount, productAmount
  // and the line prices as stored, a body that brings just a new note ends in NO_DATA_CHANGE.
  const bool changed = !(number_field(body, "netAmount") == number_field(**detail, "netAmount")) ||
                       !(number_field(body, "productAmount") == number_field(**detail, "productAmount")) ||
                       match->price_changed;
  if (!changed) return fail_code("NO_DATA_CHANGE");
  if (auto ok = check_paid_money(conn, session, **detail, body); !ok) return fail(ok.error());
  // The products are loaded and required before the first write, since the price comparison and
  // the event payload below use the same map.
  auto products = load_line_products_map(conn, session.shopId, line_product_ids_in_order(lines));
  if (!products) return fail(products.error());
  if (auto ok = require_line_products(lines, *products); !ok) return fail(ok.error());
  if (auto ok = rewrite_priced_lines(conn, lines, *match); !ok) return fail(ok.error());
  if (auto ok = update_import_order(conn, order_id, repriced_order_changes(body, **detail, *supplier)); !ok)
    return fail(ok.error());
  // detail was loaded before the updates, so it still holds the old prices, while lines holds the
  // new ones. Reloading it after the writes would make the two sides equal.
  Json changes = compute_price_change_by_classify(*products, **detail, lines);
  Json payload = {{"employeeId", session.ownerId}, {"contextData", build_context_data(session, false)},
                  {"oldImport", **detail},         {"body", body},
                  {"mapProducts", *products},      {"mapChangeProductData", std::move(changes)}};
  // The order is read again so that the reply shows the row as updated. This happens before the
  // event goes out, so a failed read returns an error without notifying the listeners.
  auto order = find_import_order(conn, order_id, session.shopId);
  if (!order) return fail(order.error());
  emit_event_with(listeners, conn, session, kChangePriceImport, payload);
  // If the second read finds no row, the reply carries a null order instead of an error.
  return Json{{"order", *order ? std::move(**order) : Json()}};
}

}  // namespace mirel

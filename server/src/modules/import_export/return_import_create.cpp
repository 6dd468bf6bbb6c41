/*
 * Turns a request into a stored return in two stages: check_return_import_body reduces the raw
 * JSON to a ReturnImportRequest without a database, and create_return_import does the rest on
 * copies of it. The parent id picks one of two sources, which both find the supplier and the line
 * products, give the body its orderId and warehouseCode, and fill classifyId and ratioToBaseUnit
 * on the lines. From there one path follows: the lines are stamped, the stock after the return is
 * computed, amounts and stock are checked, and only then is the record created and the event
 * raised. Each step reads what earlier ones put into body and lines, so their order matters.
 */
#include "modules/import_export/return_import_create.hpp"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "http/field_rules.hpp"
#include "modules/events/import_export.hpp"
#include "modules/import_export/document_lookups.hpp"
#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/line_checks.hpp"
#include "modules/import_export/meta_products.hpp"
#include "modules/import_export/request_checks.hpp"
#include "modules/import_export/return_import.hpp"
#include "modules/import_export/return_inventory.hpp"
#include "modules/import_export/returnable_import_lines.hpp"
#include "modules/orders/order_letters.hpp"
#include "shop/shop_record.hpp"
#include "store/running_code.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

constexpr FieldRule kReturnAmountRules[] = {
    {"productAmount", FieldKind::Number, true, false},       kPayableMoneyPayRule,
    {"netAmount", FieldKind::Number, true, false},           {"fee", FieldKind::Number, true, false},
    {"typeOfMoneyId", FieldKind::NonEmptyText, true, false},
};
// Kept apart from the amount rules because the time is checked between the two: a body with both a
// bad time and a bad contactId is refused for its time.
constexpr FieldRule kReturnPartyRules[] = {
    {"contactId", FieldKind::Text, false, true},
    {"parentId", FieldKind::Text, false, true},
};
// parentLineId may be absent here because return_without_order does not read it; for a return of
// an order, match_returnable_lines refuses a line whose key finds nothing.
constexpr FieldRule kReturnLineRules[] = {
    {"productAmount", FieldKind::Number, true, false}, {"netAmount", FieldKind::Number, true, false},
    {"priceCost", FieldKind::Number, true, false},     {"quantity", FieldKind::Number, true, false},
    {"parentLineId", FieldKind::Text, false, true},
};

// Where the goods of a return come from: its supplier as the writer gets
// it, the line products, and what the returned lines keep returnable.
struct ReturnSource {
  Json supplier;
  // Keyed by productId, which is how the lines look their product up.
  Json products;
  // Counts only the order lines this return names. If the order has 5 of A and 3 of B to return,
  // sending back all 5 of A gives 0, although B still has 3.
  double remaining = 0;
};

// The stored line is keyed by its lineId and the request line by its parentLineId, so the two
// texts meet when line and product both agree. A request that names the right line with another
// product finds nothing.
std::string import_line_key(const Json& line, std::string_view line_id_key) {
  return json_text_numbers_exact(member_of(line, line_id_key)) + json_text_numbers_exact(member_of(line, "productId"));
}

std::string random_return_code() { return std::string(kReturnImportCodePrefix) + random_order_letters(); }

// "THN{n}-{order code}" while n is at most 10, n counting the order's
// returns still present (their distinct ids among the return lines) and
// moving past the highest n in use when that code is taken.
Result<std::string> numbered_return_code(DbConn& conn, const Session& session, const std::string& parent_id,
                                         const ReturnableImport& source) {
  // A return with several lines repeats its orderId on each of them, so the set counts it once:
  // five return lines from two returns give 2, and the next code is THN3 if it is free.
  std::unordered_set<std::string> returns;
  for (const Json& line : source.return_lines) returns.insert(json_text_numbers_exact(member_of(line, "orderId")));
  const std::string suffix = "-" + json_text_numbers_exact(member_of(source.order, "warehouseCode"));
  const RunningCodeForm form{kReturnImportNumberPrefix, suffix};
  // The filters limit the search for codes in use to this shop's returns of this one order, so
  // each order has its own numbering.
  auto n = next_running_number(
      conn, kImportOrdersTable, "warehouseCode", form,
      {F::Eq("shopId", session.shopId), F::Eq("parentId", parent_id), F::Eq("kindOfOrder", kReturnImportKind)},
      static_cast<std::int64_t>(returns.size()));
  if (!n) return fail(n.error());
  return *n <= kReturnImportLastNumbered ? running_code_text(form, *n) : random_return_code();
}

// The request lines against the order's returnable lines: each must name
// one (parentLineId and productId) and take no more than its rest; each
// takes the stored line's classifyId and ratioToBaseUnit.
Result<double> match_returnable_lines(Json& lines, const Json& returnable, const Json& products) {
  // Holds pointers into returnable, which must stay unchanged while the map is in use.
  std::unordered_map<std::string, const Json*> by_key;
  for (const Json& line : returnable) by_key.emplace(import_line_key(line, "lineId"), &line);
  double remaining = 0;
  for (Json& line : lines) {
    auto found = by_key.find(import_line_key(line, "parentLineId"));
    if (found == by_key.end()) return fail_invalid_data("Có sản phẩm trả lại không thuộc đơn nhập gốc");
    const double left = number_field(*found->second, "quantity");
    const double quantity = number_field(line, "quantity");
    // Taking exactly the rest is allowed: 5 of 5 leaves 0 and passes, while 6 of 5 gives -1 and is
    // refused.
    const double rest = quantity_left(left, quantity);
    if (rest < 0) {
      return fail_invalid_data("Số lượng trả lại (" + number_text_saturating(quantity) +
                               ") vượt quá số còn lại của sản phẩm trên đơn nhập gốc (" + number_text_saturating(left) +
                               ")");
    }
    // An order line can outlive its product. Without this refusal compute_return_inventory_data
    // would skip the line, and its goods would be missing from the stock figures.
    if (member_of(products, text_member(line, "productId")) == nullptr) return fail_code("NOT_EXIST_PRODUCT");
    remaining += rest;
    // Both values come from the order's line, replacing whatever the request sent; a return
    // without an order takes them from the product instead.
    line["classifyId"] = field_or_null(*found->second, "classifyId");
    line["ratioToBaseUnit"] = field_or_null(*found->second, "ratioToBaseUnit");
  }
  return remaining;
}

Result<ReturnSource> return_from_import_order(DbConn& conn, const Session& session, const std::string& parent_id,
                                              Json& body, Json& lines) {
  auto source = load_returnable_import_lines(conn, parent_id, session.shopId);
  if (!source) return fail(source.error());
  const Json& order = source->order;
  // Both times are compared as canonical texts, so text order is time order. An order whose
  // receipt time can't be read skips the check, and a return at the very moment of receipt is
  // refused.
  const auto received = normalize_time_value(field_or_null(field_or_null(order, "trackingTime"), "1"));
  if (received && !(*received < text_member(body, "time"))) return fail_code("TIME_RETURN_IMPORT_INVALID");
  // This lookup only proves that the supplier is still an active contact. The supplier handed on
  // below is the Contact loaded with the order.
  auto supplier = find_active_contact_of_shop(conn, text_member(order, "contactId"), session.shopId);
  if (!supplier) return fail(supplier.error());
  if (!*supplier) return fail_code("NOT_EXIST_CUSTOMER");
  auto products = load_line_products_map(conn, session.shopId, line_product_ids_in_order(lines));
  if (!products) return fail(products.error());
  auto remaining = match_returnable_lines(lines, source->lines, *products);
  if (!remaining) return fail(remaining.error());
  auto code = numbered_return_code(conn, session, parent_id, *source);
  if (!code) return fail(code.error());
  // The body is changed only after every check here has passed. The order's employee replaces the
  // session owner that create_return_import put there first.
  body["employeeId"] = field_or_null(order, "employeeId");
  body["warehouseCode"] = std::move(*code);
  body["orderId"] = generate_uuid();
  body["contactId"] = field_or_null(order, "contactId");
  return ReturnSource{field_or_null(order, "Contact"), std::move(*products), *remaining};
}

Result<ReturnSource> return_without_order(DbConn& conn, const Session& session, Json& body, Json& lines) {
  // Replaces the time the request sent, which therefore matters only to the body check.
  body["time"] = format_now_iso();
  auto supplier = find_active_contact_of_shop(conn, text_member(body, "contactId"), session.shopId);
  if (!supplier) return fail(supplier.error());
  if (!*supplier) return fail_code("NOT_EXIST_CUSTOMER");
  auto products = load_line_products_map(conn, session.shopId, line_product_ids_in_order(lines));
  if (!products) return fail(products.error());
  for (Json& line : lines) {
    const Json* product = member_of(*products, text_member(line, "productId"));
    if (product == nullptr) return fail_code("NOT_EXIST_PRODUCT");
    line["classifyId"] = field_or_null(*product, "classifyId");
    line["ratioToBaseUnit"] = field_or_null(*product, "ratioToBaseUnit");
  }
  body["orderId"] = generate_uuid();
  body["warehouseCode"] = random_return_code();
  // No order line bounds the quantities here, so nothing can remain. What limits them is the stock
  // check that follows, for products that keep stock.
  return ReturnSource{std::move(**supplier), std::move(*products), 0};
}

// The members every stored return line carries (the session's owner and
// the body's own contactId, whatever the order's).
void stamp_return_lines(Json& lines, const Json& body, const Session& session, const ReturnImportRequest& request,
                        const Json& products) {
  for (Json& line : lines) {
    const Json* product = member_of(products, text_member(line, "productId"));
    line["status"] = kReturnImportStatus;
    line["kindOfOrder"] = kReturnImportKind;
    // Stamping has to follow the source step, which generates the orderId and, for a return
    // without an order, sets the time; run earlier, the lines would not share these with their
    // body.
    line["orderId"] = body["orderId"];
    line["shopId"] = session.shopId;
    line["employeeId"] = session.ownerId;
    line["contactId"] = request.supplier_value;
    line["time"] = body["time"];
    line["productType"] = product != nullptr ? line_product_type(*product) : Json(1);
  }
}

// The amounts and the stock after the return: every refusal the lines and
// the products can still give.
Status check_return_amounts_and_stock(const Json& body, const Json& lines, const Json& products,
                                      const Json& inventory) {
  if (auto ok = check_lines_inventory_enabled(lines, products, false); !ok) return ok;
  if (auto ok = check_line_amounts(number_field(body, "productAmount"), lines); !ok) return ok;
  if (auto ok = check_line_net_amount_split(number_field(body, "netAmount"), lines); !ok) return ok;
  // Compared without any tolerance: productAmount 100 and fee 10 need a netAmount of 90, and 89.99
  // is refused. Written as a negated equality, it also refuses a NaN.
  if (!(number_field(body, "productAmount") - number_field(body, "fee") == number_field(body, "netAmount")))
    return fail_code("NOT_MATCH_AMOUNT");
  // Stock is judged per variant, not per line, since several lines may draw on the same one in
  // different units. The classifyId keys of this map are also those of the inventory.
  const Json base_units = base_unit_products_by_classify(products);
  for (const auto& [key, product] : base_units.items()) {
    if (!truthy_field(product, "enableInventory")) continue;
    // noInventory is already the stock after the return, in base units: 10 in stock with 12 going
    // out gives -2 and is refused, while 10 going out gives 0 and passes.
    if (number_field(field_or_null(inventory, key), "noInventory") < 0) {
      return fail_message("PRODUCT_OUT_OF_STOCK",
                          json_text_numbers_exact(member_of(product, "productName")) + " không đủ tồn kho để trả lại");
    }
  }
  return {};
}

}  // namespace

Result<ReturnImportRequest> check_return_import_body(Json& raw) {
  auto body = pick_import_body_fields(raw, {"productAmount", "moneyPay", "netAmount", "typeOfMoneyId", "time", "note",
                                            "noteImages", "fee", "contactId", "parentId", "ImportLines"});
  if (!body) return fail(body.error());
  if (auto ok = check_fields(*body, kReturnAmountRules); !ok) return fail(ok.error());
  auto time = require_body_time(*body);
  if (!time) return fail(time.error());
  if (auto ok = check_fields(*body, kReturnPartyRules); !ok) return fail(ok.error());
  auto lines = validate_order_lines_shape(*body, "ImportLines");
  if (!lines) return fail(lines.error());
  for (const Json& line : *lines) {
    if (auto ok = check_fields(line, kReturnLineRules); !ok) return fail(ok.error());
  }
  (*body)["time"] = *time;
  // The lines travel beside the body from here on, so later steps change one list and no stale
  // copy stays in the body.
  body->erase("ImportLines");
  // Both values are read before the body is moved into the result, as a moved-from body could no
  // longer give them.
  std::string parent_id = text_member(*body, "parentId");
  Json supplier_value = field_or_null(*body, "contactId");
  return ReturnImportRequest{std::move(*body), std::move(*lines), std::move(parent_id), std::move(supplier_value)};
}

Result<Json> create_return_import(DbConn& conn, const Session& session, const ReturnImportRequest& request,
                                  std::span<const EventListener> listeners) {
  // The request is const and the steps below overwrite many members, so they work on copies.
  Json body = request.body;
  Json lines = request.lines;
  body["shopId"] = session.shopId;
  // A default that lasts only for a return without an order.
  body["employeeId"] = session.ownerId;
  body["moneyDiscount"] = 0;
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  auto source = request.parent_id.empty() ? return_without_order(conn, session, body, lines)
                                          : return_from_import_order(conn, session, request.parent_id, body, lines);
  if (!source) return fail(source.error());
  stamp_return_lines(lines, body, session, request, source->products);
  // netAmount is spread over the variants by their value. With 4 units at 15 and 2 at 20 the
  // values are 60 and 40, so a netAmount of 90 splits into 54 and 36. If the first variant had 10
  // units at base cost 12, it keeps 6 at (120 - 54) / 6 = 11.
  const Json inventory = compute_return_inventory_data(number_field(body, "netAmount"), lines, source->products);
  if (auto ok = check_return_amounts_and_stock(body, lines, source->products, inventory); !ok) return fail(ok.error());
  build_import_meta_products(body, lines, source->products);

  // body and lines are moved away here, so the event and the answer must come from the record.
  auto record = create_return_import_record(conn, session, std::move(body), std::move(lines), source->supplier, *shop,
                                            source->products, inventory, source->remaining);
  if (!record) return fail(record.error());
  // The listeners get the same connection, so what they write through it belongs to the caller's
  // open transaction together with the return itself.
  emit_event_with(listeners, conn, session, kCreateReturnImport, record->payload);
  return Json{{"returnOrder", std::move(record->stored)}};
}

}  // namespace mirel

/*
 * Checks a request to take goods out of stock, stores the order with its lines and announces the
 * result. The body check splits the request into order fields, lines and reason; creation then
 * loads the products, tests the lines one by one and again summed per variant, and only then
 * writes. Variant figures are held in base units, so lines in different units of one variant can
 * be added up, and are converted back to each product's own unit for the payload lines. The event,
 * not this code, carries the new stock to those who store it.
 */
#include "modules/import_export/export_order_create.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "http/field_rules.hpp"
#include "modules/events/import_export.hpp"
#include "modules/import_export/document_lookups.hpp"
#include "modules/import_export/export_order_record.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/line_checks.hpp"
#include "modules/import_export/meta_products.hpp"
#include "modules/import_export/order_body.hpp"
#include "modules/import_export/order_code.hpp"
#include "modules/import_export/request_checks.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The lines are not listed here because validate_order_lines_shape checks them once these rules
// pass.
constexpr FieldRule kExportCreateRules[] = {
    {"productAmount", FieldKind::Number, true, false}, {"netAmount", FieldKind::Number, true, false},
    {"time", FieldKind::Time, true, false},           {"note", FieldKind::Text, false, true},
    {"classifyId", FieldKind::Text, false, true},
};

constexpr std::string_view kExportTooMuch = "EXPORT_TOO_MUCH";
// One code for three checks: a line's cost price, a line's amount and the order's two totals.
constexpr std::string_view kExportAmountMismatch = "NOT_MATCH_AMOUNT";

// One variant of the lines, in base units. Its stock and cost come from
// the first line of the variant; every line adds its quantity.
struct ExportVariant {
  double base_stock = 0;
  double base_quantity = 0;
  double base_cost = 0;
};

// The variants of the lines by classify key, in order of first appearance.
struct ExportVariants {
  std::vector<std::pair<std::string, ExportVariant>> in_order;
  // Holds positions in in_order rather than pointers, because the vector may reallocate while
  // variants are still being added.
  std::unordered_map<std::string, std::size_t> index;

  // The key must come from one of the lines the variants were built from; at() throws for an
  // unknown one.
  const ExportVariant& of(const std::string& key) const { return in_order[index.at(key)].second; }
};

// The delete handler builds its variant keys with the same expression, so both events name a
// variant alike.
std::string export_classify_key(const Json& product) {
  return json_text_whole_as_integer(field_or_null(product, "classifyId"));
}

const Json& export_line_product(const Json& products, const Json& line) {
  return field_or_null(products, text_member(line, "productId"));
}

// Multiplies stock and quantities by the unit's ratio and divides the cost by it. A product with
// ratio 12, stock 5 and cost 240 gives 60 base units at 20 each, and a line of 2 takes out 24.
ExportVariants export_variants_of(const Json& lines, const Json& products) {
  ExportVariants variants;
  for (const Json& line : lines) {
    const Json& product = export_line_product(products, line);
    const double ratio = number_field(product, "ratioToBaseUnit");
    std::string key = export_classify_key(product);
    // The current size is the position the new variant takes in in_order just below. try_emplace
    // copies the key, so it can still be moved from afterwards.
    auto [at, added] = variants.index.try_emplace(key, variants.in_order.size());
    if (added)
      variants.in_order.emplace_back(std::move(key),
                                     ExportVariant{.base_stock = quantity_times(number_field(product, "noInventory"), ratio),
                                                   .base_quantity = 0,
                                                   .base_cost = number_field(product, "priceCost") / ratio});
    double& base_quantity = variants.in_order[at->second].second.base_quantity;
    // Runs for the first line of a variant too, which is why a new entry starts with a quantity of
    // 0.
    base_quantity = quantity_sum(base_quantity, quantity_times(number_field(line, "quantity"), ratio));
  }
  return variants;
}

// The lines one by one against their products (every line's product is in
// the map); gives the sum of quantity x priceCost.
Result<double> check_export_lines(const Json& lines, const Json& products) {
  std::unordered_set<std::string> seen;
  double sum = 0;
  for (const Json& line : lines) {
    const Json& product = export_line_product(products, line);
    if (!seen.insert(text_member(line, "productId")).second) return fail_code("DOUBLE_PRODUCT");
    const double quantity = number_field(line, "quantity");
    // Refuses negative quantities as well, which would otherwise pass the stock check and add
    // stock.
    if (quantity <= 0) return fail_code("ZERO_QUANTITY");
    const double cost = number_field(line, "priceCost");
    if (!(cost == number_field(product, "priceCost"))) return fail_code(kExportAmountMismatch);
    if (quantity > number_field(product, "noInventory")) return fail_code(kExportTooMuch);
    // A line of 3 at a cost of 2000 must carry exactly 6000. The sum is built from the computed
    // product, the same value the line has just been matched against.
    if (!(number_field(line, "netAmount") == quantity * cost)) return fail_code(kExportAmountMismatch);
    sum += quantity * cost;
  }
  return sum;
}

// Two lines in two units of one variant pass their own unit rows' stock
// each and may still take out more than the variant holds together.
Status check_export_variants(const ExportVariants& variants) {
  // With 10 pieces in stock, a line of 6 pieces and a line of one box of 6 each pass alone, but
  // together they take 12 and are refused.
  for (const auto& [key, variant] : variants.in_order)
    if (variant.base_quantity > variant.base_stock) return fail_code(kExportTooMuch);
  return {};
}

// An export changes the stock but not the unit cost, so the new and the previous cost are the
// same. 60 base units less 24 leave 36 at 20.
Json export_map_data_classifies(const ExportVariants& variants) {
  Json map = Json::object();
  for (const auto& [key, variant] : variants.in_order) {
    const Json cost = make_json_number(variant.base_cost);
    map[key] = {{"noInventory", make_json_number(quantity_left(variant.base_stock, variant.base_quantity))},
                {"priceCost", cost},
                {"previousPriceCost", cost}};
  }
  return map;
}

// The line the event and the answer carry, with its product as it stands
// after the export, in the product's own unit.
Json export_payload_line(const Json& line, const Json& product, const ExportVariant& variant, const Json& head) {
  const double quantity = number_field(line, "quantity");
  const double ratio = number_field(product, "ratioToBaseUnit");
  Json after = product;
  // Every line of a variant shows the stock left after all its lines. In a unit of ratio 12, 36
  // base units left become 3, and a base cost of 20 becomes 240.
  after["noInventory"] = make_json_number(quantity_left(variant.base_stock, variant.base_quantity) / ratio);
  after["priceCost"] = make_json_number(variant.base_cost * ratio);
  // Reads the order's id, reason, shop, employee and time from head, so the caller must set them
  // before it builds the lines.
  return {{"lineId", generate_uuid()},
          {"shopId", head["shopId"]},
          {"time", head["time"]},
          {"employeeId", head["employeeId"]},
          {"productId", field_or_null(line, "productId")},
          {"classifyId", field_or_null(product, "classifyId")},
          {"exportClassifyId", head["exportClassifyId"]},
          {"quantity", field_or_null(line, "quantity")},
          {"orderId", head["orderId"]},
          {"netAmount", make_json_number(number_field(product, "priceCost") * quantity)},
          {"priceCost", field_or_null(product, "priceCost")},
          {"ratioToBaseUnit", field_or_null(product, "ratioToBaseUnit")},
          {"productType", line_product_type(product)},
          {"Product", std::move(after)}};
}

// The stored lines go in by their products' unitId (request order among
// equals) and keep the table's productType default; the payload lines keep
// the request order.
Status insert_export_lines(DbConn& conn, const Json& payload_lines, const Json& products) {
  std::vector<std::pair<double, Json>> rows;
  rows.reserve(payload_lines.size());
  for (const Json& line : payload_lines) {
    Json row = line;
    // Product exists for the event and the answer only and is not part of the stored line.
    row.erase("productType");
    row.erase("Product");
    const double unit = number_field(export_line_product(products, line), "unitId");
    rows.emplace_back(unit, strip_null_fields(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [unit, row] : rows)
    if (auto ok = insert_row_only(conn, kExportLinesTable, row, InsertOptions{.new_key = true}); !ok) return ok;
  return {};
}

}  // namespace

Result<ExportOrderRequest> check_export_order_body(Json& raw) {
  auto body = pick_import_body_fields(
      raw, {"productAmount", "netAmount", "time", "note", "noteImages", "ExportLines", "classifyId"});
  if (!body) return fail(body.error());
  if (auto ok = check_fields(*body, kExportCreateRules); !ok) return fail(ok.error());
  const Json& classify = field_or_null(*body, "classifyId");
  // An empty text means no reason was chosen and becomes null, like an absent one.
  Json reason = classify.is_string() && !classify.get_ref<const std::string&>().empty() ? classify : Json();
  // Taken out of the body because what remains becomes the order row, where the reason is stored
  // as exportClassifyId.
  body->erase("classifyId");
  auto lines = validate_order_lines_shape(*body, "ExportLines");
  if (!lines) return fail(lines.error());
  body->erase("ExportLines");
  return ExportOrderRequest{std::move(*body), std::move(*lines), std::move(reason)};
}

Result<Json> create_export_order(DbConn& conn, const Session& session, const ExportOrderRequest& request,
                                 std::span<const EventListener> listeners) {
  const Json& lines = request.lines;
  Json body = request.body;
  // Shop and employee come from the session, and the server's time replaces the one sent.
  body["shopId"] = session.shopId;
  body["employeeId"] = session.ownerId;
  body["time"] = format_now_iso();
  auto products = load_line_products_map(conn, session.shopId, line_product_ids_in_order(lines));
  if (!products) return fail(products.error());
  // Must come before the checks below, which read stock, cost and ratio from each line's product.
  if (auto ok = require_line_products(lines, *products); !ok) return fail(ok.error());
  if (auto ok = check_lines_inventory_enabled(lines, *products, false); !ok) return fail(ok.error());
  auto sum = check_export_lines(lines, *products);
  if (!sum) return fail(sum.error());
  const ExportVariants variants = export_variants_of(lines, *products);
  if (auto ok = check_export_variants(variants); !ok) return fail(ok.error());
  // An empty list passes the loops above with a sum of 0. Testing it before the totals gives it
  // its own code whatever amounts were sent.
  if (lines.empty()) return fail_code("ZERO_PRODUCT");
  // Both totals must equal the same sum: lines of 6000 and 4000 need 10000 in each field.
  if (!(*sum == number_field(body, "productAmount")) || !(*sum == number_field(body, "netAmount")))
    return fail_code(kExportAmountMismatch);

  build_import_meta_products(body, lines, *products);
  double quantity = 0;
  // Counts in the lines' own units, not base units: 2 boxes and 3 pieces give 5.
  for (const Json& line : lines) quantity += number_field(line, "quantity");
  auto code = next_export_order_code(conn, session.shopId);
  if (!code) return fail(code.error());
  body["orderId"] = generate_uuid();
  body["noProduct"] = lines.size();
  body["noQuantity"] = make_json_number(quantity);
  body["warehouseCode"] = *code;
  body["exportClassifyId"] = request.reason;
  body["textSearch"] = normalize_search_text({*code, search_part(field_or_null(body, "note"))});

  Json payload_lines = Json::array();
  for (const Json& line : lines) {
    const Json& product = export_line_product(*products, line);
    payload_lines.push_back(export_payload_line(line, product, variants.of(export_classify_key(product)), body));
  }
  if (auto ok = insert_export_lines(conn, payload_lines, *products); !ok) return fail(ok.error());
  // The row goes in without its lines; they are attached to the row read back, for the event and
  // the answer.
  auto order = insert_row(conn, kExportOrdersTable, strip_null_fields(body), InsertOptions{.new_key = true});
  if (!order) return fail(order.error());
  (*order)["ExportLines"] = std::move(payload_lines);
  // The order is copied here because the answer moves it out below. mapProducts holds the products
  // as loaded, before the export, unlike the Product inside each line.
  const Json payload = {{"exportOrder", *order},
                        {"mapDataClassifies", export_map_data_classifies(variants)},
                        {"mapProducts", *products}};
  emit_event_with(listeners, conn, session, kCreateExportOrder, payload);
  return Json{{"order", std::move(*order)}};
}

}  // namespace mirel

/*
 * Turns a shop's product rows into a one-sheet workbook, either for every active product or for
 * the ids a request names. Both entry points first fill a map from product id to SKU code, because
 * toppings and ingredients are stored as ids but printed as codes. They then start the sheet and
 * stream the full rows into it page by page, using that map and the shop's labels for each row.
 * Column headers, column shapes and row cells are three separate lists matched purely by position,
 * so they must change together. The first failure ends the export and is returned to the caller.
 */
#include "modules/excel_export/product_export.hpp"

#include <array>
#include <cmath>

#include "modules/excel_export/export_texts.hpp"
#include "modules/excel_export/row_pages.hpp"
#include "modules/excel_import/product_sheet.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// Width and number flag of one column; the header text is joined to it by index in
// product_export_columns.
struct ProductColumnShape {
  double width;
  bool numeric;
};

// Widths and numeric flags in the import's column order.
constexpr std::array<ProductColumnShape, 30> kProductColumnShapes = {{
    {5, false},  {20, false}, {10, false}, {10, true},  {10, true},  {10, true},  {10, true},  {10, false},
    {10, true},  {10, false}, {10, false}, {10, false}, {10, false}, {20, false}, {10, false}, {10, false},
    {10, false}, {10, false}, {10, false}, {10, false}, {20, false}, {20, false}, {20, false}, {20, false},
    {20, false}, {20, false}, {20, false}, {20, false}, {20, true},  {20, false},
}};

// The separator goes between parts, and empty parts keep their place: "A", "" and "B" joined by
// "\n" give "A\n\nB".
std::string join_lines(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// "{a}{mid}{b}" of two members of each list element ("undefined" for a missing
// member or an element that is no object), joined by `separator`.
std::string pair_list_text(const Json& list, std::string_view first, std::string_view second, std::string_view open,
                           std::string_view close, std::string_view separator) {
  // A wholesale tier with priceWholesale 9000 and quantity 10 becomes "9000(10)", and two tiers
  // are parted by a space. Rent tables use the same helper with "-" and no closing text, so days 7
  // and price 300000 become "7-300000". A value that is no list gives an empty cell.
  if (!list.is_array()) return "";
  std::vector<std::string> parts;
  for (const Json& item : list) {
    parts.push_back(json_text_numbers_exact_or_undefined(member_of(item, first)) + std::string(open) +
                    json_text_numbers_exact_or_undefined(member_of(item, second)) + std::string(close));
  }
  return join_lines(parts, separator);
}

// The id must go through the same text conversion as the keys in add_product_sku_codes, or lookups
// would miss. An id without an entry gives "", not an error.
std::string sku_text_for_product_id(const ProductSkuMap& skus, const Json& id) {
  auto it = skus.find(json_text_null_as_empty(id));
  return it == skus.end() ? std::string() : it->second;
}

std::string yes_no_text(const Json& row, std::string_view key) { return truthy_field(row, key) ? "Có" : "Không"; }

// Managed inventory wins: with enableInventory truthy the outOfStock flag is not looked at.
// Without it, a missing outOfStock counts as in stock.
std::string inventory_text(const Json& row) {
  if (truthy_field(row, "enableInventory")) return "Bật quản lý";
  return truthy_field(row, "outOfStock") ? "Hết hàng" : "Còn hàng";
}

// Compared as a double, so 2 and 2.0 name the same type. Any other number, or a value that is no
// number, leaves the cell null.
Json product_type_text(const Json& type) {
  if (!type.is_number()) return nullptr;
  const double kind = type.get<double>();
  if (kind == 1) return "Sản phẩm thường";
  if (kind == 2) return "Hàng chứa thành phần";
  if (kind == 4) return "Combo đóng gói";
  return nullptr;
}

std::string categories_text(const Json& row, const ExportLabelMaps& labels) {
  const Json& list = field_or_null(row, "categories");
  if (!list.is_array()) return "";
  std::vector<std::string> lines;
  for (const Json& id : list) lines.push_back(json_text_null_as_empty(lookup_label(labels, id)));
  return join_lines(lines, "\n");
}

// An id missing from the map still adds its empty line, so the number of lines equals the number
// of topping ids.
std::string toppings_text(const Json& row, const ProductSkuMap& skus) {
  const Json& list = field_or_null(row, "toppingIds");
  if (!list.is_array()) return "";
  std::vector<std::string> lines;
  for (const Json& id : list) lines.push_back(sku_text_for_product_id(skus, id));
  return join_lines(lines, "\n");
}

// "SKU[quantity] " per ingredient (the space is part of the form the import
// reads), joined by "\n".
std::string ingredients_text(const Json& row, const ProductSkuMap& skus) {
  // Quantities are looked up by the id's text, not by list position. With id 7, SKU "SP7" and
  // quantities {"7": 2} the line is "SP7[2] "; without an entry for 7 it is "SP7[undefined] ".
  const Json& list = field_or_null(row, "ingredientIds");
  if (!list.is_array()) return "";
  const Json& quantities = field_or_null(row, "ingredientQuantities");
  std::vector<std::string> lines;
  for (const Json& id : list) {
    lines.push_back(sku_text_for_product_id(skus, id) + "[" +
                    json_text_numbers_exact_or_undefined(member_of(quantities, json_text_null_as_empty(id))) + "] ");
  }
  return join_lines(lines, "\n");
}

std::string rent_tables_text(const Json& row) {
  const Json& meta = field_or_null(row, "metaInfo");
  if (!meta.is_object()) return "";
  return pair_list_text(field_or_null(meta, "priceRentTables"), "days", "price", "-", "", ",");
}

// The fields the sheet reads: the store builds no other (the unread lists
// and trees of a product cost more than the ones the sheet shows).
std::vector<FieldName> product_sheet_fields() {
  // Must name each field that build_product_row_cells and its helpers read. A field left out here
  // is not reported: field_or_null turns it into null, and the cell comes out blank or with its
  // default text such as "Không".
  return {"productId",
          "skuCode",
          "type",
          "productName",
          "properties",
          "price",
          "priceCost",
          "arrayPriceWholesales",
          "pricePromotion",
          "enableInventory",
          "outOfStock",
          "noInventory",
          "noStoreNotSale",
          "valueWarningInventory",
          "categories",
          "unit",
          "ratioToBaseUnit",
          "unitBase",
          "barCode",
          "publicOnWeb",
          "isTopping",
          "toppingIds",
          "ingredientIds",
          "ingredientQuantities",
          "description",
          "weight",
          "location",
          "isForRent",
          "priceRent",
          "metaInfo"};
}

// Reads the chosen columns of the shop's products among the ids, without filtering on active. An
// empty id list returns at once with no query, which is the usual case for products that have no
// components.
Result<std::vector<Json>> select_shop_products(DbConn& conn, const std::string& shop_id, std::vector<Json> ids,
                                               std::vector<FieldName> fields) {
  if (ids.empty()) return std::vector<Json>{};
  return select_rows(
      conn, "Products",
      StoreQuery{.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::In("productId", std::move(ids))},
                 .columns = std::move(fields)});
}

Result<ListSheetWriter> start_product_sheet(const ExportWorkbook& book) {
  auto sheet = ListSheetWriter::start(book, std::string(kProductSheetName).c_str(), product_export_columns());
  // The bare writer error is wrapped in a failed status so that it passes through the same mapping
  // as errors from writing rows.
  if (!sheet) return fail(map_xlsx_error(XlsxStatus(std::unexpect, sheet.error())).error());
  return std::move(*sheet);
}

// The product rows as the sheet's next rows.
XlsxStatus write_product_rows(ListSheetWriter& sheet, std::span<const Json> rows, const ProductSkuMap& skus,
                              const ExportLabelMaps& labels) {
  // The running number comes from the sheet writer; no page offset is passed here.
  return sheet.write_numbered(
      rows, [&](const Json& row, std::int64_t number) { return build_product_row_cells(row, skus, labels, number); });
}

}  // namespace

std::span<const ExportColumn> product_export_columns() {
  // Built once on first use and kept for the program's life, so the returned span stays valid. The
  // import's header list needs at least 30 entries, in the order of kProductColumnShapes.
  static const std::array<ExportColumn, 30> columns = [] {
    std::array<ExportColumn, 30> out;
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = {PRODUCT_IMPORT_HEADERS[i].first, kProductColumnShapes[i].width, kProductColumnShapes[i].numeric};
    }
    return out;
  }();
  return columns;
}

void add_product_sku_codes(ProductSkuMap& map, const std::vector<Json>& rows) {
  for (const Json& row : rows) {
    map[json_text_null_as_empty(member_of(row, "productId"))] = json_text_null_as_empty(member_of(row, "skuCode"));
  }
}

// The order of this list is the column order: the fourth value, price, falls under the fourth
// header and its numeric shape. A new cell needs a header, a shape and its field in
// product_sheet_fields. The two "" values hold the places of the picture columns; dropping them
// would shift weight and all after it to the left.
std::vector<Json> build_product_row_cells(const Json& row, const ProductSkuMap& skus, const ExportLabelMaps& labels,
                                          std::int64_t number) {
  auto copied = [&](std::string_view key) { return field_or_null(row, key); };
  return {number,
          copied("productName"),
          format_key_value_lines(field_or_null(row, "properties")),
          copied("price"),
          copied("priceCost"),
          pair_list_text(field_or_null(row, "arrayPriceWholesales"), "priceWholesale", "quantity", "(", ")", " "),
          copied("pricePromotion"),
          inventory_text(row),
          copied("noInventory"),
          copied("noStoreNotSale"),
          copied("valueWarningInventory"),
          product_type_text(field_or_null(row, "type")),
          copied("skuCode"),
          categories_text(row, labels),
          copied("unit"),
          copied("ratioToBaseUnit"),
          copied("unitBase"),
          copied("barCode"),
          yes_no_text(row, "publicOnWeb"),
          truthy_field(row, "isTopping") ? "Là topping" : "Không",
          toppings_text(row, skus),
          ingredients_text(row, skus),
          copied("description"),
          "",
          "",
          copied("weight"),
          copied("location"),
          yes_no_text(row, "isForRent"),
          copied("priceRent"),
          rent_tables_text(row)};
}

// Checks just that the list exists; its elements are copied unchecked. An empty list is accepted
// and leads to a sheet without product rows.
Result<ProductIdsInput> read_product_ids_body(const Json& body) {
  const Json* ids = member_of(body, "productIds");
  if (ids == nullptr || !ids->is_array()) return fail_validate();
  return ProductIdsInput{std::vector<Json>(ids->begin(), ids->end())};
}

Result<PreparedExport> prepare_product_export(DbConn& conn, const Session& session,
                                              const std::filesystem::path& folder) {
  auto shop = load_export_shop_labels(conn, session.shopId);
  if (!shop) return fail(shop.error());
  // Shared by the SKU read and the row read, so a topping or ingredient that is no longer active
  // has no code in the map and prints as empty text.
  const std::vector<StoreFilter> active = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("active", true)};
  // The SKU codes of every product the sheet shows first (two short columns
  // a product), for the toppings and ingredients of any page.
  auto codes = select_rows(conn, "Products",
                           StoreQuery{.filters = active, .columns = std::vector<FieldName>{"productId", "skuCode"}});
  if (!codes) return fail(codes.error());
  ProductSkuMap skus;
  add_product_sku_codes(skus, *codes);
  // Swapping with an empty vector releases the rows' memory before the workbook is built; clear()
  // would keep the capacity.
  std::vector<Json>().swap(*codes);
  auto book = ExportWorkbook::create(folder, WorkbookRows::RowByRow);
  if (!book) return fail(book.error());
  auto sheet = start_product_sheet(*book);
  if (!sheet) return fail(sheet.error());
  // The row id breaks ties between equal createdAt values, giving the pages a fixed order. Each
  // page is written inside the callback, so a writer error comes back through the same status as a
  // database error.
  auto written = for_each_store_page(
      conn, "Products",
      StoreQuery{.filters = active, .order = {{"createdAt"}, row_id_order(false)}, .columns = product_sheet_fields()},
      kExportPageRows,
      [&](std::vector<Json>& page) { return map_xlsx_error(write_product_rows(*sheet, page, skus, shop->labels)); });
  if (!written) return fail(written.error());
  return PreparedExport{std::move(*book), shop_export_file_name("San-pham-", shop->shop)};
}

Result<PreparedExport> prepare_product_export_with_ids(DbConn& conn, const Session& session,
                                                       const ProductIdsInput& input,
                                                       const std::filesystem::path& folder) {
  // The SKU codes first: of the products named (and the lists naming
  // their components), then of those components.
  auto heads = select_shop_products(conn, session.shopId, input.ids,
                                    {"productId", "skuCode", "type", "ingredientIds", "toppingIds"});
  if (!heads) return fail(heads.error());
  std::vector<Json> component_ids;
  for (const Json& row : *heads) {
    const Json& ingredients = field_or_null(row, "ingredientIds");
    const Json& type = field_or_null(row, "type");
    // The integer test must come first, since get on a text or null type would throw. Type 1
    // products add no ingredient ids, but the next loop still collects their toppings.
    if (!(type.is_number_integer() && type.get<std::int64_t>() == 1) && ingredients.is_array())
      component_ids.insert(component_ids.end(), ingredients.begin(), ingredients.end());
  }
  for (const Json& row : *heads) {
    const Json& toppings = field_or_null(row, "toppingIds");
    if (toppings.is_array()) component_ids.insert(component_ids.end(), toppings.begin(), toppings.end());
  }
  ProductSkuMap skus;
  add_product_sku_codes(skus, *heads);
  // Taken before the swap empties the list. When no id matched a product of the shop, the paged
  // read below is skipped.
  const bool none = heads->empty();
  std::vector<Json>().swap(*heads);
  // For a type 2 product with ingredients 7 and 8 and topping 9, this reads the codes of 7, 8 and
  // 9. They go into the map alone; a component gets its own sheet row only if the request names it
  // too.
  auto components = select_shop_products(conn, session.shopId, std::move(component_ids), {"productId", "skuCode"});
  if (!components) return fail(components.error());
  add_product_sku_codes(skus, *components);
  auto shop = load_export_shop_labels(conn, session.shopId);
  if (!shop) return fail(shop.error());
  auto book = ExportWorkbook::create(folder, WorkbookRows::RowByRow);
  if (!book) return fail(book.error());
  auto sheet = start_product_sheet(*book);
  if (!sheet) return fail(sheet.error());
  // Then the rows a page at a time, in the order one read of them gives.
  auto written = none ? Status() : for_each_store_page(
      conn, "Products",
      StoreQuery{.filters = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::In("productId", input.ids)},
                 .columns = product_sheet_fields()},
      kExportPageRows,
      [&](std::vector<Json>& page) { return map_xlsx_error(write_product_rows(*sheet, page, skus, shop->labels)); });
  if (!written) return fail(written.error());
  return PreparedExport{std::move(*book), shop_export_file_name("San-pham-", shop->shop)};
}

}  // namespace mirel

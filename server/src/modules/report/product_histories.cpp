/*
 * Builds one page of a product's import, sell or stock history, each described by a HistoryRoute
 * constant that product_history runs. The classify's unit rows are loaded first, then the page of
 * lines, then the documents those lines name together with their contacts. Each line is then
 * labelled in place with unit fields, converted where its own unit row is gone. The lookups
 * between these steps are indexes of pointers into the loaded vectors, so those vectors must stay
 * alive and unchanged while an index is in use.
 */
#include "modules/report/product_histories.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "http/query_readers.hpp"
#include "modules/report/id_params.hpp"
#include "modules/report/product_lookup.hpp"
#include "modules/report/query_kit.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr std::int64_t kReceivedKind = 1;
// The type value that means no filter; stock_history_of_product compares with it and never sends
// it to the database.
constexpr std::int64_t kEveryStockType = 2;

// How a history labels its lines with units: A copies the product's unit
// fields; B and C also convert a line whose unit row left the classify into
// the unit of the classify's remaining row (B: quantity and a unit text that
// carries the factor; C: quantity, stock and average cost).
enum class UnitRule { kImport, kSell, kStock };

// What sets one history apart from another. document_key must stand in both column lists: the ids
// are collected from the lines under it, and the loaded documents are keyed by it.
struct HistoryRoute {
  const char* line_table;
  std::vector<StoreOrder> order;
  std::vector<FieldName> line_columns;
  FieldName document_key;
  const char* document_table;
  std::vector<FieldName> document_columns;
  UnitRule rule;
};

// The lines carry neither classifyId nor ratioToBaseUnit, which only the conversion in label_line
// needs and which kImport never reaches.
const HistoryRoute kImportHistory{
    "ImportLines", {{"time", true}, {"createdAt", true}},
    {"productId", "orderId", "time", "quantity", "priceCost", "netAmount"}, "orderId", "ImportOrders",
    {"orderId", "time", "warehouseCode", "status"}, UnitRule::kImport};
const HistoryRoute kSellHistory{
    "SellLines", {{"time", true}, {"createdAt", true}},
    {"productId", "classifyId", "ratioToBaseUnit", "orderId", "time", "quantity", "priceReal", "netAmount",
     "kindOfOrder"},
    "orderId", "SellOrders", {"orderId", "time", "orderCode", "optionOrderCode", "statusOfOrder"}, UnitRule::kSell};
const HistoryRoute kStockHistory{
    "WareHouseLines", {{"createdAt", true}},
    {"productId", "classifyId", "ratioToBaseUnit", "warehouseId", "time", "quantity", "type", "action",
     "averagePriceCost", "noInventory"},
    "warehouseId", "WareHouses", {"warehouseId", "time", "warehouseCode", "classifyId"}, UnitRule::kStock};

// The unit rows of a classify; the shop's own id is the repair service.
Result<std::vector<Json>> load_classify_products(DbConn& conn, const std::string& shop_id,
                                                 const std::string& classify_id) {
  // The repair service gets its unit row from memory, so its history passes the NOT_EXIST_PRODUCT
  // check without a row read from Products.
  if (classify_id == shop_id) return std::vector<Json>{make_repair_service_product(shop_id)};
  return select_rows(conn, "Products",
                     StoreQuery{.filters = {StoreFilter::Eq("classifyId", classify_id),
                                            StoreFilter::Eq("shopId", shop_id)}});
}

using RecordIndex = std::unordered_map<std::string, const Json*>;

// The records by their text under `key` (a later record replaces an earlier).
RecordIndex index_records(const std::vector<Json>& records, std::string_view key) {
  // Holds pointers into `records`: growing, moving or destroying that vector while the index is
  // used would leave them dangling. Records whose key is missing or no text are skipped.
  RecordIndex index;
  for (const Json& record : records)
    if (const Json* id = member_of(record, key); id != nullptr && id->is_string())
      index[id->get<std::string>()] = &record;
  return index;
}

// Null for a line whose id is missing, null or no text as well as for an id not indexed, so
// callers have a single case to handle.
const Json* find_record(const RecordIndex& index, const Json& line, std::string_view key) {
  const Json* id = member_of(line, key);
  if (id == nullptr || !id->is_string()) return nullptr;
  auto it = index.find(id->get<std::string>());
  return it == index.end() ? nullptr : it->second;
}

// Overwrites what the line already holds; a field the record lacks is written as null, so the keys
// are present in every labelled line.
void copy_fields(Json& line, const Json& record, std::initializer_list<const char*> keys) {
  for (const char* key : keys) line[key] = field_or_null(record, key);
}

// The unit name as a conversion writes it after its factor.
std::string unit_text_of(const Json& record) {
  // A unit that is no text is written as its JSON, so a null unit becomes the word null.
  const Json& unit = field_or_null(record, "unit");
  return unit.is_string() ? unit.get<std::string>() : unit.dump();
}

// Tries the line's own unit row first and converts only when that is gone. A line that matches
// neither index is left as it was read, without unit fields.
void label_line(Json& line, UnitRule rule, const RecordIndex& products, const RecordIndex& classifies) {
  if (const Json* product = find_record(products, line, "productId")) {
    // A stock line keeps the ratioToBaseUnit it was stored with; the other histories take the
    // product's current one.
    if (rule == UnitRule::kStock)
      copy_fields(line, *product, {"unit", "unitBase"});
    else
      copy_fields(line, *product, {"ratioToBaseUnit", "unit", "unitBase"});
    return;
  }
  if (rule == UnitRule::kImport) return;
  const Json* remaining = find_record(classifies, line, "classifyId");
  if (remaining == nullptr) return;
  // Both ratios are read before any copy_fields below, which overwrites the line's ratioToBaseUnit
  // with the remaining row's; reading it later would make every conversion factor 1.
  const double line_ratio = number_field(line, "ratioToBaseUnit");
  const double ratio = number_field(*remaining, "ratioToBaseUnit");
  const double quantity = number_field(line, "quantity");
  if (rule == UnitRule::kSell) {
    // For 3 units of ratio 12 and a remaining row of ratio 6, the quantity becomes 3 * 12 / 6 = 6
    // and the unit text starts with the factor 12 / 6 = 2.
    line["quantity"] = make_json_number(quantity * line_ratio / ratio);
    copy_fields(line, *remaining, {"ratioToBaseUnit"});
    line["unit"] = make_json_number(line_ratio / ratio).dump() + unit_text_of(*remaining);
    copy_fields(line, *remaining, {"unitBase"});
    return;
  }
  copy_fields(line, *remaining, {"ratioToBaseUnit", "unit", "unitBase"});
  const double stock = number_field(line, "noInventory");
  const double average_cost = number_field(line, "averagePriceCost");
  line["quantity"] = make_json_number(quantity * line_ratio / ratio);
  line["noInventory"] = make_json_number(stock * line_ratio / ratio);
  // Cost runs opposite to quantity: it is brought to one base unit, then multiplied up. With
  // ratios 12 and 6, a cost of 24 becomes 6 * (24 / 12) = 12 while a quantity of 3 becomes 6, so
  // quantity times cost stays 72.
  line["averagePriceCost"] = make_json_number(ratio * (average_cost / line_ratio));
}

// The shared path of the three histories. `filters` must already name the shop and the classify,
// since nothing is added to them here. An unknown classify fails before any line is read, whereas
// a page past the end is no error and gives an empty list.
Result<Json> product_history(DbConn& conn, const Session& session, const ProductHistoryInput& input,
                             const HistoryRoute& route, std::vector<StoreFilter> filters) {
  auto products = load_classify_products(conn, session.shopId, input.classify_id);
  if (!products) return std::unexpected(std::move(products.error()));
  if (products->empty()) return fail_code("NOT_EXIST_PRODUCT");
  auto lines = select_rows(conn, route.line_table,
                           StoreQuery{.limit = kHistoryPageSize,
                                      .offset = saturating_page_offset(input.page_index, kHistoryPageSize),
                                      .filters = std::move(filters),
                                      .order = route.order,
                                      .columns = route.line_columns});
  if (!lines) return std::unexpected(std::move(lines.error()));
  // Needs the lines as read, before they are moved into the answer below.
  auto orders = load_orders_with_contacts(conn, session.shopId, route.document_table, route.document_key,
                                          route.document_columns, collect_field_values(*lines, route.document_key));
  if (!orders) return std::unexpected(std::move(orders.error()));

  const RecordIndex by_product = index_records(*products, "productId");
  // When a classify has several unit rows, the last one loaded is the one that lines are converted
  // to. Import lines never consult this index, so it stays empty for them.
  const RecordIndex by_classify =
      route.rule == UnitRule::kImport ? RecordIndex{} : index_records(*products, "classifyId");
  for (Json& line : *lines) label_line(line, route.rule, by_product, by_classify);
  return Json{{"data", Json{{"listRecords", std::move(*lines)}, {"mapOrders", std::move(*orders)}}}};
}

// Parameters are checked in a fixed order and the first bad one decides the error: classifyId,
// then the contact for sales, then the page, then the type for the others.
Result<ProductHistoryInput> read_history_query(const QueryParams& query, bool sell) {
  ProductHistoryInput input;
  auto classify_id = read_uuid_param(query, "classifyId");
  if (!classify_id) return std::unexpected(std::move(classify_id.error()));
  input.classify_id = std::move(*classify_id);
  if (sell) {
    auto contact_id = read_contact_id_param(query);
    if (!contact_id) return std::unexpected(std::move(contact_id.error()));
    input.contact_id = std::move(*contact_id);
  }
  auto page = read_nonnegative_page_index(query);
  if (!page) return std::unexpected(std::move(page.error()));
  input.page_index = *page;
  if (!sell) {
    auto type = read_int_param(query, "type");
    if (!type) return std::unexpected(std::move(type.error()));
    input.type = *type;
  }
  return input;
}

}  // namespace

// Of the three histories here, only stock_history_of_product looks at the type read this way.
Result<ProductHistoryInput> read_classify_history_query(const QueryParams& query) {
  return read_history_query(query, false);
}
Result<ProductHistoryInput> read_sell_history_query(const QueryParams& query) { return read_history_query(query, true); }

Result<Json> import_history_of_product(DbConn& conn, const Session& session, const ProductHistoryInput& input) {
  return product_history(conn, session, input, kImportHistory,
                         {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("kindOfOrder", kReceivedKind),
                          StoreFilter::Eq("classifyId", input.classify_id)});
}

Result<Json> sell_history_of_product(DbConn& conn, const Session& session, const ProductHistoryInput& input) {
  // The contact only narrows the list; without one, the sales to all customers are given.
  std::vector<StoreFilter> filters{StoreFilter::Eq("shopId", session.shopId),
                                   StoreFilter::Eq("classifyId", input.classify_id)};
  if (input.contact_id) filters.push_back(StoreFilter::Eq("contactId", *input.contact_id));
  return product_history(conn, session, input, kSellHistory, std::move(filters));
}

Result<Json> stock_history_of_product(DbConn& conn, const Session& session, const ProductHistoryInput& input) {
  std::vector<StoreFilter> filters{StoreFilter::Eq("shopId", session.shopId),
                                   StoreFilter::Eq("classifyId", input.classify_id)};
  // A missing type and the value 2 both leave the filter out; a type of 1, say, keeps only the
  // lines stored with 1.
  if (input.type && *input.type != kEveryStockType) filters.push_back(StoreFilter::Eq("type", *input.type));
  return product_history(conn, session, input, kStockHistory, std::move(filters));
}

// Null ids are dropped first, and when none remain the empty object is returned without a query.
Result<Json> load_orders_with_contacts(DbConn& conn, std::string_view shop_id, std::string_view table,
                                       FieldName key_column, const std::vector<FieldName>& columns,
                                       const std::vector<Json>& ids) {
  Json result = Json::object();
  std::vector<Json> keys = collect_non_null_values(ids);
  if (keys.empty()) return result;
  // contactId is needed to join the contacts even when the caller did not ask for it; it is then
  // added to the query and taken out of the rows again.
  const bool keep_contact = std::ranges::find(columns, FieldName("contactId")) != columns.end();
  std::vector<FieldName> query_columns = columns;
  if (!keep_contact) query_columns.emplace_back("contactId");
  auto rows = select_rows(conn, table,
                          StoreQuery{.limit = kHistoryPageSize,
                                     .filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                                 StoreFilter::In(key_column, std::move(keys))},
                                     .columns = std::move(query_columns)});
  if (!rows) return std::unexpected(std::move(rows.error()));

  std::vector<Json> contact_ids = collect_non_null_values(collect_field_values(*rows, "contactId"));
  std::vector<Json> contacts;
  if (!contact_ids.empty()) {
    auto found = select_rows(conn, "Contacts",
                             StoreQuery{.filters = {StoreFilter::In("contactId", std::move(contact_ids))},
                                        .columns = std::vector<FieldName>{"contactId", "phone", "fullName"}});
    if (!found) return std::unexpected(std::move(found.error()));
    contacts = std::move(*found);
  }
  const RecordIndex by_contact = index_records(contacts, "contactId");
  // Stands in where a document has no contact or its contact is not found, so Contact has the same
  // three fields either way.
  const Json no_contact{{"contactId", nullptr}, {"phone", nullptr}, {"fullName", nullptr}};
  for (Json& row : *rows) {
    // Must come before the erase below, which removes the very field this lookup reads.
    const Json* contact = find_record(by_contact, row, "contactId");
    if (!keep_contact) row.erase("contactId");
    row["Contact"] = contact != nullptr ? *contact : no_contact;
    const Json* key = member_of(row, key_column);
    if (key != nullptr && key->is_string()) result[key->get<std::string>()] = std::move(row);
  }
  return result;
}

}  // namespace mirel

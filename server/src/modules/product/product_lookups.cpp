/*
 * Each read has two halves: a reader turns the request into ids or a small query struct and
 * refuses a malformed one, and a serve function takes that result and builds the JSON answer. Both
 * serve functions find products through load_active_products_with_columns with the session's shop
 * id, so ids from the request are looked up within that shop.
 */
#include "modules/product/product_lookups.hpp"

#include <unordered_set>
#include <utility>

#include "http/field_rules.hpp"
#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Counts the items as sent, before empty and repeated ones are dropped.
constexpr std::size_t kMaxLookupIds = 200;

const FieldRule kLookupIdsRules[] = {
    {.name = "productIds", .kind = FieldKind::List, .required = true, .max_count = kMaxLookupIds}};

constexpr std::string_view kTaxOpenInventoriesTable = "TaxOpenInventories";

}  // namespace

Result<std::vector<std::string>> read_lookup_ids(Json& body) {
  if (auto ok = check_fields(body, kLookupIdsRules); !ok) return fail(ok.error());
  std::vector<std::string> ids;
  std::unordered_set<std::string> taken;
  for (const Json& item : body["productIds"]) {
    // Skipping comes before the conversion to text, as 0 or null would otherwise become an id. For
    // example [5, "5", 0] gives just "5".
    if (!is_value_truthy(item)) continue;
    std::string id = json_text_whole_as_integer(item);
    // The set takes a copy of the id, so the text can then be moved into the list, which keeps the
    // order.
    if (taken.insert(id).second) ids.push_back(std::move(id));
  }
  return ids;
}

Result<Json> serve_products_by_ids(DbConn& conn, const Session& session, const std::vector<std::string>& ids) {
  auto rows = load_active_products_with_columns(
      conn, session.shopId, ids,
      std::vector<FieldName>{"productId", "productName", "properties", "skuCode", "barCode"});
  if (!rows) return fail(rows.error());
  return Json{{"products", Json(std::move(*rows))}};
}

Result<TaxInfoQuery> read_tax_info_query(const QueryParams& query) {
  const std::string* product_id = query.get("productId");
  if (!product_id) return fail_validate();
  const std::string* key = query.get("taxTimeKey");
  return TaxInfoQuery{*product_id, key ? std::optional<std::string>(*key) : std::nullopt};
}

Result<Json> serve_tax_info(DbConn& conn, const Session& session, const TaxInfoQuery& query) {
  // No column list is passed here: isTaxGoods and pTaxId are needed below, and the shared
  // product-list columns leave both out.
  auto products = load_active_products_with_columns(conn, session.shopId, {query.product_id}, std::nullopt);
  if (!products) return fail(products.error());
  if (products->empty()) return fail_code("NOT_EXIST_PRODUCT");
  const Json& product = products->front();

  Json result = Json::object();
  for (const char* key : {"vatRate", "tncnRate", "isTaxGoods"}) result[key] = field_or_null(product, key);
  // These stand as the answer when no opening row is found; a found row overwrites all three.
  result["openType"] = 0;
  result["openValue"] = 0;
  result["openQuantity"] = 0;

  // A missing pTaxId or taxTimeKey goes in as null and does not drop its filter, so the row of
  // another product or period cannot be picked up.
  auto opening = select_first_row(
      conn, kTaxOpenInventoriesTable,
      {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("productId", field_or_null(product, "pTaxId")),
       StoreFilter::Eq("taxTimeKey", query.tax_time_key ? Json(*query.tax_time_key) : Json(nullptr))});
  if (!opening) return fail(opening.error());
  // The outer result tells of a store error, the inner value whether a row exists; no row is a
  // normal answer.
  if (*opening) {
    result["openType"] = 1;
    // A field the row lacks is given as null, not 0, although openType is 1.
    result["openValue"] = field_or_null(**opening, "openValue");
    result["openQuantity"] = field_or_null(**opening, "openQuantity");
  }
  return Json{{"result", std::move(result)}};
}

}  // namespace mirel

#pragma once
// Two small reads of the product screens: the name, properties and codes of
// the products whose ids the screen holds, and the tax data of one product
// with the opening stock of its tax identity in one tax period. Both run
// under the lock the caller holds, write nothing, and pass a store error on
// unchanged.
#include <optional>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// The ids of a POST /product/listByIds body: its `productIds` must be a list
// of at most 200 items, else "validate". Items that are not truthy (null,
// false, 0, "") are skipped; the others become text by
// json_text_whole_as_integer (5 -> "5", true -> "true", a list or object its
// compact JSON), each text once, in the order of its first appearance. An
// empty list is no refusal.
Result<std::vector<std::string>> read_lookup_ids(Json& body);
// {products: the shop's active products among the ids, with productId,
// productName, properties, skuCode and barCode, in the database's order (not
// the order of the ids); the built-in repair-service product last when an id
// is the shop's id}. Ids that name no such product are left out.
Result<Json> serve_products_by_ids(DbConn& conn, const Session& session, const std::vector<std::string>& ids);

struct TaxInfoQuery {
  std::string product_id;                   // may be empty
  std::optional<std::string> tax_time_key;  // the tax period's key, passed on unchanged
};
// The query of GET /product/getTaxInfo: `productId` is required ("validate"
// without it; an empty value passes), `taxTimeKey` optional.
Result<TaxInfoQuery> read_tax_info_query(const QueryParams& query);
// {result: {vatRate, tncnRate, isTaxGoods (copies of the product's, null
// when missing), openType, openValue, openQuantity}}. The product is the
// first of load_active_products_with_columns for the id (NOT_EXIST_PRODUCT
// when none). The opening stock is the shop's TaxOpenInventories row of the
// period whose productId is the product's pTaxId: found, openType is 1 and
// the other two are the row's values; not found (always so without a
// taxTimeKey or a pTaxId), the three are 0.
Result<Json> serve_tax_info(DbConn& conn, const Session& session, const TaxInfoQuery& query);

}  // namespace mirel

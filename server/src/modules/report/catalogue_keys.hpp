#pragma once
// The shop's catalogue as the line reports per product group or category
// see it, read once: a year's lines meet most of a catalogue of 20,000, and
// one pass over the catalogue costs less than a lookup per line or per
// product met.
//
// The reads go through a covering index of the few columns they need: a
// Products row is wide (names, images, prices, texts), so reading the rows
// themselves meant reading every wide row. The index is partial,
// on a condition written as no other statement states it, so that only the
// statements that name it and state its condition read it: as a plain
// index, holding the shop and product columns, it would cover and so draw
// the product module's own lookups (a group's products, the products of a
// list of ids), whose plans and row order must stay theirs.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "modules/report/line_groups.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

inline constexpr std::string_view kCatalogueKeysIndexName = "Products_catalogue_shopId_productId_groupId_categoryId_active";
// The index's condition, which every product the reads take meets (a
// productId that is no text equals no line's and names no category).
inline constexpr std::string_view kCatalogueKeysCondition = R"(("productId" IS NOT NULL) IS TRUE)";

// The statements' FROM term: Products by the index's name.
std::string catalogue_keys_source();

// One product of the shop as the statements' LEFT JOIN of a line to
// Products sees it: its productId and the key of its lines' group, COALESCE(p."groupId",
// t."productId") for ProductKey::Group, p."categoryId" (perhaps null) for
// ProductKey::Category. `odd` when that column holds neither a text nor a
// null (the in-memory sums then do not qualify). The views last for the
// call that hands them over.
struct CatalogueKey {
  std::string_view product;
  std::optional<std::string_view> key;
  bool odd = false;
};

// Hands `take` every product of `shop_id` whose productId is a text, in no
// stated order. Runs under the caller's database lock; writes nothing;
// database errors unchanged.
Status read_catalogue_keys(DbConn& conn, const std::string& shop_id, ProductKey by,
                           const std::function<void(const CatalogueKey&)>& take);

// Creates the index when it is missing; run by the schema sync.
Status sync_catalogue_keys_index(DbConn& conn);

inline constexpr std::string_view kCatalogueKeysObjects[] = {kCatalogueKeysIndexName};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kCatalogueKeysIndex{"catalogue keys index", DerivedStage::AfterTables,
                                                      sync_catalogue_keys_index, kCatalogueKeysObjects,
                                                      kCatalogueKeysObjects};

}  // namespace mirel

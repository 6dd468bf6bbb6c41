#pragma once
// Parsed product rows turned into create-group bodies (one per product
// name: classifies by their property pairs, units by ratio, larger units'
// cost and stock derived from the base unit) and created through the
// product module's create_product_group, with category names and SkuCode
// references turned into ids. Only the sender touches the database, through
// run_write_operation.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"
#include "base/api_error.hpp"
#include "modules/excel_import/jobs.hpp"
#include "modules/excel_import/product_progress.hpp"

namespace mirel {

using CategorySlugMap = std::unordered_map<std::string, Json>;  // make_slug(label) -> id
using SkuProductMap = std::unordered_map<std::string, Json>;    // skuCode text -> productId

// One body per product (rows grouped by make_slug of the name, in order of
// first appearance); a refused group appends a GroupFailure to `failures`
// and yields no body.
std::vector<Json> build_group_bodies(std::vector<Json> rows, std::vector<Json>& failures);

// The classifies of one group's rows, or "Có nhiều đơn vị cơ bản" / "Đơn vị
// cơ bản không hợp lệ". Duplicate ratios and units are dropped silently.
std::expected<Json, std::string> build_product_classifies(std::vector<Json> rows);

// The rowNumber of the first unit whose list under `key` names a skuCode of
// the same group.
std::optional<std::int64_t> find_self_reference(Json& body, std::string_view key);

// The product id `sku` maps to, or the message naming the row, the SkuCode
// and the list.
std::expected<Json, std::string> resolve_sku_reference(const SkuProductMap& skus, std::int64_t group_row,
                                                       const std::string& sku, std::int64_t unit_row,
                                                       std::string_view list_name);

// The body as the route takes it: categories turned into ids (null for a
// name the map lacks) with categoryId the first truthy one, every unit's
// toppingIds, ingredientIds and ingredientQuantities keys turned into
// product ids, rowNumber removed; or the first reference the map lacks.
std::expected<Json, std::string> resolve_group_body(Json body, const CategorySlugMap& categories,
                                                    const SkuProductMap& skus);

// The group route's body check: validate_product_group_body of the create
// (or update) form; gives the checked body.
Result<Json> checked_group_create_body(Json& body);
Result<Json> checked_group_update_body(Json& body);

// Puts the reply's mapSkuCodeToProductId pairs into the map.
void enter_created_skus(SkuProductMap& skus, const Json& reply);

// Resolves and sends one body, then counts it: created (and the new SkuCodes
// mapped) or a GroupFailure; processedGroups grows by one either way. The
// caller holds no database lock.
void send_group_create(Json body, const ImportWriter& writer, const CategorySlugMap& categories,
                       SkuProductMap& skus, ProductImportProgress& progress);

}  // namespace mirel

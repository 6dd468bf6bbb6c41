#pragma once
// Row-level operations on product groups: reading a group's live rows,
// retiring a row, dropping retired products from topping lists, rewriting a
// row's search fields after a change, and the comparisons the group update
// makes between the body and the stored rows. All run inside the caller's
// transaction.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/local_keys.hpp"
#include "store/record_query.hpp"

namespace mirel {

// LocalKV key kDeleteProductTimeKey: store/local_keys.hpp.

// The group's live rows of the shop by `orderInGroup`.
Result<std::vector<Json>> select_group_products(DbConn& conn, std::string_view shop_id, std::string_view group_id,
                                                std::optional<std::vector<FieldName>> columns = std::nullopt);
// The shop's active rows of any of the groups, by `orderInGroup` (nulls
// last), with the given columns (all when none); no groups give no rows.
Result<std::vector<Json>> select_products_of_groups(DbConn& conn, std::string_view shop_id,
                                                    const std::vector<std::string>& group_ids,
                                                    std::optional<std::vector<FieldName>> columns = std::nullopt);
// The shop's live products whose `toppingIds` holds any of the ids.
Result<std::vector<Json>> select_products_using_toppings(DbConn& conn, std::string_view shop_id,
                                                         const std::vector<std::string>& ids,
                                                         std::optional<std::vector<FieldName>> columns = std::nullopt);
// Drops the ids from the topping lists of the shop's live products; only
// lists that lose an entry are written.
Status remove_topping_links(DbConn& conn, std::string_view shop_id, const std::vector<std::string>& ids);
// Retires the row (active false, image lists emptied) and stamps
// deleteProductTime.
Status deactivate_product_row(DbConn& conn, std::string_view product_id);
// Adds lengthSearch, textSearch, crcSlug, slug and lastUpdatedAt to the
// patch (from the patch, else the stored row) and writes it to the row.
Status refresh_product_search_fields(DbConn& conn, const Json& stored_row, Json& patch);

std::optional<std::string> text_from_patch_or_row(const Json& patch, const Json& stored_row, std::string_view key);
std::vector<std::string> product_ids_of_rows(const std::vector<Json>& rows);

// Comparisons of the group update.
bool unit_list_has_topping_or_ingredient(const Json* units);
const Json* find_row_by_product_id(const std::vector<Json>& rows, std::string_view product_id);
const Json* row_meta_info(const Json* row);
bool rent_price_tables_changed(const Json* body_meta_info, const Json* stored_meta_info);
bool rows_have_classify(const Json& rows, std::string_view classify_id);
const Json* existing_row_if_entry_has_id(const Json& entry, const std::vector<Json>& rows);
Json row_value_or_default(const Json* row, std::string_view key, Json fallback);
Json build_product_body_pairs(const std::vector<std::pair<Json, Json>>& pairs);

}  // namespace mirel

#pragma once
// Guards run before product rows are retired: no goods of the rows in
// processing orders, pre-orders or arriving imports, no rent product of the
// group in an open rent order, and no other live product pointing at the
// rows as ingredient, recall product or contained product.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Which of the group's rows a removal retires.
using RowSelection = std::function<bool(const Json& row)>;
RowSelection select_by_classify(std::string classify_id);
RowSelection select_by_unit_id(double unit_id);
RowSelection select_whole_group();

// DELETE_WHEN_DELIVERING, DELETE_WHEN_PREORDER, DELETE_WHEN_ARRIVING over
// the selected rows, then DELETE_WHEN_RENTING over the rent products of the
// whole group.
Status check_removal_guards(DbConn& conn, std::string_view shop_id, const std::vector<Json>& group_rows,
                            const RowSelection& selected);
std::vector<std::string> rent_product_ids(const std::vector<Json>& rows);
// Lines of the products in rent orders that are still open (status 2 or 4).
Result<bool> has_open_rent_lines(DbConn& conn, std::string_view shop_id, const std::vector<std::string>& product_ids);

// REMOVE_INGREDIENT_OF_OTHER, REMOVE_RECALL_OF_OTHER or
// REMOVE_CONTAIN_OF_OTHER, naming the products in the way, when a live
// product outside the rows being retired points at one of them.
Status check_links_before_removal(DbConn& conn, std::string_view shop_id, const std::vector<std::string>& ids,
                                  std::string_view display_name);
// "[" + the products' names joined by "," + "]".
std::string bracketed_product_names(const std::vector<Json>& rows);

}  // namespace mirel

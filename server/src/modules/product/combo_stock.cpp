/*
 * Works out how many units of each listed combo can be made and puts that figure into the rows in
 * memory. The combo rows are first gathered by product id, then one read fetches their recipes and
 * a second the ingredients of all recipes together. The figure is computed once per recipe and
 * copied to the rows that share its id. The lookup tables hold pointers into the row vectors, so
 * those vectors must not be resized while the tables are in use.
 */
#include "modules/product/combo_stock.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "modules/events/product.hpp"
#include "modules/product/product_table.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr double kStockOfNoIngredient = 1e10;

// The units one combo allows from the loaded ingredient rows.
double combo_units_allowed(const Json& combo, const std::unordered_map<std::string, const Json*>& ingredients) {
  // With 10 of one ingredient at 2 per combo and 9 of another at 3, the quotients are 5 and 3, so
  // the result is 3. Quotients are not rounded: 7 in stock at 2 per combo gives 3.5.
  const Json& quantities = object_field_or_null(combo, "ingredientQuantities");
  double stock = kStockOfNoIngredient;
  for (const std::string& id : strings_from_json_array(member_of(combo, "ingredientIds"))) {
    auto found = ingredients.find(id);
    double need = number_field(quantities, id);
    // Written as `!(need > 0)` so that a NaN need also gives 0 instead of reaching the division.
    if (found == ingredients.end() || !truthy_field(*found->second, "enableInventory") || !(need > 0)) return 0;
    double quotient = number_field(*found->second, "noInventory") / need;
    if (quotient < stock) stock = quotient;  // a NaN quotient compares false and changes nothing
  }
  return stock;
}

}  // namespace

Status fill_composite_product_stock(DbConn& conn, std::string_view shop_id, std::vector<Json>& rows) {
  std::vector<std::string> combo_ids;
  std::unordered_map<std::string, std::vector<Json*>> rows_of_combo;
  for (Json& row : rows) {
    if (integer_field(row, "type") != kProductKindCombo) continue;
    std::string id = text_member(row, "productId");
    auto& same_id = rows_of_combo[id];
    // The id is listed only when its first row turns up, so a repeated combo is asked for once.
    if (same_id.empty()) combo_ids.push_back(id);
    same_id.push_back(&row);
  }
  if (combo_ids.empty()) return {};

  auto recipes = load_active_products_with_columns(conn, shop_id, combo_ids,
                                                   std::vector<FieldName>{"productId", "ingredientIds",
                                                                          "ingredientQuantities"});
  if (!recipes) return std::unexpected(recipes.error());

  // Ids are pooled over all recipes, so an ingredient shared by several combos is loaded once.
  // `seen` takes its own copy of the id before the string is moved into the list.
  std::vector<std::string> ingredient_ids;
  std::unordered_set<std::string> seen;
  for (const Json& recipe : *recipes)
    for (std::string& id : strings_from_json_array(member_of(recipe, "ingredientIds")))
      if (seen.insert(id).second) ingredient_ids.push_back(std::move(id));

  std::vector<Json> ingredient_rows;
  if (!ingredient_ids.empty()) {
    auto loaded = load_active_products_with_columns(
        conn, shop_id, ingredient_ids, std::vector<FieldName>{"productId", "enableInventory", "noInventory"});
    if (!loaded) return std::unexpected(loaded.error());
    ingredient_rows = std::move(*loaded);
  }
  // The first row of each id is the one a combo reads.
  std::unordered_map<std::string, const Json*> ingredients;
  // The map points into ingredient_rows, which must be complete by now; emplace leaves an id
  // already present untouched.
  for (const Json& row : ingredient_rows) ingredients.emplace(text_member(row, "productId"), &row);

  // Walks the loaded recipes, not the listed rows, which is why a combo the first read did not
  // return is left alone.
  for (const Json& recipe : *recipes) {
    auto targets = rows_of_combo.find(text_member(recipe, "productId"));
    if (targets == rows_of_combo.end()) continue;
    Json stock = make_json_number(combo_units_allowed(recipe, ingredients));
    for (Json* row : targets->second) {
      if (row->contains("noInventory")) (*row)["noInventory"] = stock;
      else append_json_member(*row, "noInventory", stock);
    }
  }
  return {};
}

}  // namespace mirel

/*
 * Answers three read requests over one product table. The two pickers share a single query
 * builder, where a flag decides the filters, the columns and whether paging applies. The combo
 * view reads the product first and then the parts it names, so a part lookup happens only for a
 * product that was found. A store error at either step ends the request with that error.
 */
#include "modules/product/topping_pickers.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modules/product/list_params.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"

namespace mirel {
namespace {

// The picker rows' columns; `price` (after `units`) only in the parts picker.
std::vector<FieldName> picker_columns(bool topping) {
  std::vector<FieldName> columns = {"productId", "ratioToBaseUnit", "unitBase",   "skuCode", "productName",
                                    "images",    "variantImages",   "properties", "units"};
  // The position matters: pushed here, the price falls between the units and unit columns.
  if (!topping) columns.push_back("price");
  columns.push_back("unit");
  columns.push_back("priceCost");
  return columns;
}

}  // namespace

Result<Json> serve_toppings_or_ingredients(DbConn& conn, std::string_view shop_id, const QueryParams& query,
                                           bool topping) {
  const std::string* search = query.get("textSearch");
  // A missing search and one that folds to nothing both end as the empty text, which adds no
  // filter below.
  const std::string folded = search ? normalize_search_text({std::string_view(*search)}) : std::string();

  StoreQuery read;
  read.filters = {StoreFilter::Eq("active", true), StoreFilter::Eq("shopId", std::string(shop_id))};
  if (topping) {
    read.filters.push_back(StoreFilter::Eq("isTopping", true));
  } else {
    read.filters.push_back(StoreFilter::Eq("isIngredient", false));
    read.filters.push_back(StoreFilter::In("type", {1, 2}));
  }
  if (auto root_id = read_text_param(query, "rootId")) read.filters.push_back(StoreFilter::Ne("productId", *root_id));
  // instr looks for plain text, so a percent sign or underscore in the search matches only itself,
  // unlike with LIKE. The text is bound to the placeholder and never becomes part of the SQL.
  if (!folded.empty()) read.filters.push_back(StoreFilter::Raw(R"(instr("textSearch", ?) > 0)", {folded}));
  read.columns = picker_columns(topping);
  read.order = {{"updatedAt", true}};
  read.limit = kProductPageSize;
  if (!topping) read.offset = product_page_offset(query);

  auto rows = select_page(conn, kProductsTable, std::move(read));
  if (!rows) return fail(rows.error());
  return Json{{"products", Json(std::move(*rows))}};
}

Result<Json> serve_toppings(DbConn& conn, const Session& session, const QueryParams& query) {
  // The shop comes from the session, not from the query, so request parameters cannot choose
  // another shop.
  return serve_toppings_or_ingredients(conn, session.shopId, query, true);
}

Result<Json> serve_ingredients(DbConn& conn, const Session& session, const QueryParams& query) {
  return serve_toppings_or_ingredients(conn, session.shopId, query, false);
}

Result<Json> serve_combo_detail(DbConn& conn, const Session& session, const QueryParams& query) {
  const std::string* id = query.get("productId");
  auto product =
      find_active_product_with_columns(conn, session.shopId, id ? *id : std::string(), product_detail_columns());
  if (!product) return fail(product.error());
  std::vector<Json> parts;
  // An unknown product is no error: parts stays empty and the answer holds null beside an empty
  // list.
  if (*product) {
    const std::vector<std::string> part_ids = strings_from_json_array(member_of(**product, "ingredientIds"));
    auto loaded = load_active_products_with_columns(conn, session.shopId, part_ids, product_detail_columns());
    // A failed part lookup fails the whole answer instead of showing the product without its
    // parts.
    if (!loaded) return fail(loaded.error());
    parts = std::move(*loaded);
  }
  // The row is moved out here, so its ingredientIds have to be read before this point.
  return Json{{"product", *product ? std::move(**product) : Json(nullptr)},
              {"listIngredients", Json(std::move(parts))}};
}

}  // namespace mirel

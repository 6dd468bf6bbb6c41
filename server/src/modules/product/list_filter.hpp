#pragma once
// The product list filter (the JSON object the screens send as the query
// parameter `filter`) and the text search over the stored `textSearch`
// column, turned into conditions and sort terms of the product list query
// (modules/product/product_list_query.hpp). Nothing here touches the
// database or fails: a value without an effect is ignored, never refused.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "modules/product/product_list_query.hpp"

namespace mirel {

// The relevance sort a text search may add: none, over the row's
// "textSearch", or over MAX("textSearch") for grouped queries.
enum class SearchRanking { None, Row, Grouped };

// A yes value: true, a number equal to 1, or a text that trimmed reads as a
// decimal equal to 1. A no value: false, a number equal to 0, or a text that
// trimmed is empty or reads as 0. Anything else (null, lists, other numbers
// and texts, nothing) is neither.
bool is_json_true_like(const Json* value);
bool is_json_false_like(const Json* value);

// The default filter object: the sixteen keys typeOfProducts ([]),
// inventoryStatus, publicStatus, canSale, setPriceCost, setPricePromotion,
// setPriceWholesale, arriving, reservation, isWaringInventory (null),
// viewGroup (true), setConvertUnit, setClassify, setCategory, setLabel
// (null) and specialWarnings ([]), in that order.
Json default_product_list_filter();
// The parsed `filter` text when it parses to anything but null (of any
// type); the default object for no text, an unreadable text and null.
Json read_product_list_filter(const std::optional<std::string>& text);

// The sale-stock rule as a condition without values: in stock is either no
// stock keeping and no out-of-stock mark, or stock kept and more on hand
// than is held back from sale; not in stock is the opposite of each side.
inline constexpr std::string_view kInStockCondition =
    "(\"enableInventory\" = 0 AND \"outOfStock\" = 0) OR (\"enableInventory\" = 1 AND \"noInventory\" > "
    "\"noStoreNotSale\")";
inline constexpr std::string_view kNotInStockCondition =
    "(\"enableInventory\" = 0 AND \"outOfStock\" = 1) OR (\"enableInventory\" = 1 AND \"noInventory\" <= "
    "\"noStoreNotSale\")";

// Under "categories": the product's `categories` list holds the id (an
// EXISTS over the list's side table, the id bound as text).
void add_category_condition(SqlConditionList& conditions, std::string category_id);

// The count expression of a list field compared with n, without values:
// (CASE WHEN "X_n" < 0 THEN -"X_n" - 1 ELSE "X_n" END) op n.
std::string array_count_condition(std::string_view list_field, std::string_view op, int n);

// The search over "textSearch". Fewer than two words (search_words): under
// "textSearch", instr("textSearch", ?) > 0 bound to the text as given. Two
// or more: an unnamed entry, every word beginning a stored word or the whole
// text anywhere, bound to " word" each and then the text; with a ranking,
// the relevance term (bound to the lower-cased text) goes first in `terms`.
void add_text_search_condition(SqlConditionList& conditions, std::vector<SortTerm>& terms, std::string_view text,
                               SearchRanking ranking);

// The search (when the text is not blank; ranked unless `sort_by` is given,
// not empty and not "lastUpdatedAt", over the row or, `grouped`, the
// group) and, for a filter that is an object, each of its keys' conditions.
void apply_product_filter_conditions(const Json& filter, const std::optional<std::string>& search_text,
                                     SqlConditionList& conditions, std::vector<SortTerm>& terms, bool grouped,
                                     const std::optional<std::string>& sort_by);

}  // namespace mirel

/*
 * Turns the product list's JSON filter and search text into SQL conditions with bound values, plus
 * a sort term that ranks search hits. read_product_list_filter supplies the filter and
 * apply_product_filter_conditions walks its keys, using the helpers to read loosely typed yes and
 * no values. Fragments without a column name are gathered in a separate list and joined on after
 * the column conditions. Request values are bound as parameters; column names and operators in the
 * SQL text come from the code.
 */
#include "modules/product/list_filter.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "base/json_text.hpp"
#include "schema/model.hpp"
#include "store/record_query.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/sql_identifier.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Callers must have checked that the value is a string. Text that is no number gives nullopt,
// which compares unequal to both 1.0 and 0.0.
std::optional<double> trimmed_text_number(const Json& value) {
  return parse_decimal_number(trim_unicode_whitespace(value.get_ref<const std::string&>()));
}

// The conditions a yes or a no value of one key sets; nothing for neither.
template <class OnYes, class OnNo>
void on_yes_or_no(const Json& filter, std::string_view key, OnYes yes, OnNo no) {
  // A missing key, null, or a value such as 2 runs neither callback, which is how an unset filter
  // leaves the query alone.
  const Json* value = member_of(filter, key);
  if (is_json_true_like(value))
    yes();
  else if (is_json_false_like(value))
    no();
}

// Stricter than on_yes_or_no: 1 or "1" is treated as not given, as just a JSON true or false
// passes.
const Json* boolean_member(const Json& filter, std::string_view key) {
  const Json* value = member_of(filter, key);
  return value && value->is_boolean() ? value : nullptr;
}

// The OR group of product types (held, the first unnamed fragment) when 5
// (ingredients) or 6 (toppings) is asked for; else the type list with
// toppings and ingredients left out.
void add_product_types(const Json& types, SqlConditionList& conditions, SqlConditionList& held) {
  // Positions are kept rather than flags, so that the loop further down can leave those entries
  // out of the plain types.
  std::optional<std::size_t> ingredient_at, topping_at;
  for (std::size_t i = 0; i < types.size(); ++i) {
    double type = read_json_f64(types[i]);
    if (type == 5 && !ingredient_at) ingredient_at = i;
    if (type == 6 && !topping_at) topping_at = i;
  }
  // The two flags are excluded explicitly, because a topping or ingredient row also has a type
  // that the list could match.
  if (!ingredient_at && !topping_at) {
    add_in_condition(conditions, "type", std::vector<Json>(types.begin(), types.end()));
    add_equals_condition(conditions, "isIngredient", Json(false));
    add_equals_condition(conditions, "isTopping", Json(false));
    return;
  }
  // For [1, 5] the group is "isIngredient" = 1 OR ("type" = ? AND "isTopping" = 0 AND
  // "isIngredient" = 0), with 1 bound. The flag alternatives hold no placeholder, so the
  // parameters line up with the types in order.
  std::vector<std::string> alternatives;
  std::vector<SqlValue> params;
  if (ingredient_at) alternatives.emplace_back("\"isIngredient\" = 1");
  if (topping_at) alternatives.emplace_back("\"isTopping\" = 1");
  for (std::size_t i = 0; i < types.size(); ++i) {
    // An empty optional equals no index, so an absent 5 or 6 skips nothing.
    if (i == ingredient_at || i == topping_at) continue;
    alternatives.emplace_back("(\"type\" = ? AND \"isTopping\" = 0 AND \"isIngredient\" = 0)");
    params.push_back(json_to_sql_value(types[i]));
  }
  std::string group;
  for (std::size_t i = 0; i < alternatives.size(); ++i) group += (i ? " OR " : "") + alternatives[i];
  append_condition(held, std::move(group), std::move(params));
}

// Joins the known warnings with OR and ignores other names and non-text entries. A list without a
// known name gives "0", which matches no row, instead of an empty fragment.
std::string special_warnings_fragment(const Json& warnings) {
  static constexpr std::pair<std::string_view, std::string_view> kWarnings[] = {
      {"price_equal_priceCost", "\"price\" = \"priceCost\""},
      {"price_less_than_priceCost", "\"price\" < \"priceCost\""},
      {"pricePromotion_equal_priceCost", "\"pricePromotion\" = \"priceCost\""},
      {"pricePromotion_less_than_priceCost", "\"pricePromotion\" < \"priceCost\""}};
  std::string fragment;
  for (const auto& name : warnings) {
    if (!name.is_string()) continue;
    for (const auto& [warning, sql] : kWarnings) {
      if (name.get_ref<const std::string&>() != warning) continue;
      if (!fragment.empty()) fragment += " OR ";
      fragment += sql;
    }
  }
  return fragment.empty() ? "0" : fragment;
}

// "createdAt" >= ? AND "createdAt" <= ?, each bound only when given.
void add_created_range(const Json& filter, SqlConditionList& conditions) {
  // Both bounds go into one condition under createdAt. With createdAtTo alone the text is
  // "createdAt" <= ? and a single value is bound.
  std::string sql;
  std::vector<SqlValue> params;
  for (auto [key, op] : {std::pair{"createdAtFrom", ">="}, std::pair{"createdAtTo", "<="}}) {
    const Json* bound = member_of(filter, key);
    if (!is_json_truthy(bound)) continue;
    if (!sql.empty()) sql += " AND ";
    sql += std::string("\"createdAt\" ") + op + " ?";
    auto time = normalize_time_value(*bound);
    // A bound that cannot be read as a time is compared as its own text instead of being dropped.
    params.emplace_back(time ? std::move(*time) : json_text_whole_as_integer(bound));
  }
  if (!sql.empty()) set_named_condition_owned(conditions, "createdAt", std::move(sql), std::move(params));
}

}  // namespace

// Accepts true, 1 and text that reads as 1, such as " 1 "; other numbers are not yes.
bool is_json_true_like(const Json* value) {
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() == 1;
  if (value->is_string()) return trimmed_text_number(*value) == 1.0;
  return false;
}

bool is_json_false_like(const Json* value) {
  if (!value) return false;
  if (value->is_boolean()) return !value->get<bool>();
  if (value->is_number()) return value->get<double>() == 0;
  if (value->is_string()) {
    // Blank text means no, unlike null or a missing key, which mean not given. A filter of
    // "arriving": "" therefore asks for rows with nothing arriving.
    if (is_blank_text(value->get_ref<const std::string&>())) return true;
    return trimmed_text_number(*value) == 0.0;
  }
  return false;
}

// The nulls and empty arrays add no condition. viewGroup is the one value set, and
// apply_product_filter_conditions does not read it.
Json default_product_list_filter() {
  return Json{{"typeOfProducts", Json::array()},
              {"inventoryStatus", nullptr},
              {"publicStatus", nullptr},
              {"canSale", nullptr},
              {"setPriceCost", nullptr},
              {"setPricePromotion", nullptr},
              {"setPriceWholesale", nullptr},
              {"arriving", nullptr},
              {"reservation", nullptr},
              {"isWaringInventory", nullptr},
              {"viewGroup", true},
              {"setConvertUnit", nullptr},
              {"setClassify", nullptr},
              {"setCategory", nullptr},
              {"setLabel", nullptr},
              {"specialWarnings", Json::array()}};
}

// Absent text, malformed JSON and a JSON null all give the default. Other JSON is returned as it
// is, without filling in default keys, so {} has no viewGroup and an array can reach the condition
// builder.
Json read_product_list_filter(const std::optional<std::string>& text) {
  if (text) {
    auto parsed = parse_json_text(*text);
    if (parsed && !parsed->is_null()) return std::move(*parsed);
  }
  return default_product_list_filter();
}

void add_category_condition(SqlConditionList& conditions, std::string category_id) {
  // Built once and reused, as the id is a parameter. The text goes on with AND, so
  // build_side_table_ref has to end inside a WHERE clause. EXISTS keeps a product to one row
  // however many categories it has.
  static const std::string kSql =
      "EXISTS (SELECT 1 FROM " + build_side_table_ref(lookup_model("Products"), "categories") + " AND \"value\" = ?)";
  set_named_condition(conditions, "categories", kSql, {std::move(category_id)});
}

// Compares the list's count column, named after the field with "_n" added. A negative stored value
// v is read as -v - 1, so -1 counts as 0 and -3 as 2.
std::string array_count_condition(std::string_view list_field, std::string_view op, int n) {
  std::string count = quote_identifier(std::string(list_field) + "_n");
  return "(CASE WHEN " + count + " < 0 THEN -" + count + " - 1 ELSE " + count + " END) " + std::string(op) + " " +
         std::to_string(n);
}

// With several words, a row matches when each word begins some word of textSearch, in whatever
// order, or when the whole text occurs in it. The words "red" and "sho" find "big red shoes".
// Fewer than two words fall back to a plain substring test and add no ranking.
void add_text_search_condition(SqlConditionList& conditions, std::vector<SortTerm>& terms, std::string_view text,
                               SearchRanking ranking) {
  std::vector<std::string> words = search_words(text);
  if (words.size() < 2) {
    set_named_condition(conditions, "textSearch", "instr(\"textSearch\", ?) > 0", {std::string(text)});
    return;
  }
  std::string sql = "(";
  std::vector<SqlValue> params;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The space put before the column lets its first word match too, since each bound word starts
    // with a space.
    sql += i ? " AND instr(' ' || \"textSearch\", ?) > 0" : "instr(' ' || \"textSearch\", ?) > 0";
    params.emplace_back(" " + words[i]);
  }
  sql += ") OR instr(\"textSearch\", ?) > 0";
  params.emplace_back(std::string(text));
  append_condition(conditions, std::move(sql), std::move(params));
  if (ranking == SearchRanking::None) return;
  // Grouped queries have many rows behind each result, so the text has to go through an aggregate
  // before it can be sorted on.
  std::string_view e = ranking == SearchRanking::Grouped ? "MAX(\"textSearch\")" : "\"textSearch\"";
  // Scores 0.8 over the text length when the whole search text occurs and 0.6 over it otherwise:
  // at length 20 that is 0.04 against 0.03. Shorter texts rank higher, and the lower limit of 1
  // keeps an empty text from dividing by zero.
  std::string term = "((CASE WHEN instr(" + std::string(e) + ", ?) >= 1 THEN 0.2 ELSE 0 END) + 0.6) / max(length(" +
                     std::string(e) + "), 1) DESC NULLS FIRST";
  // Placed ahead of the caller's terms, so those just break ties. The bound value travels with the
  // term to stay matched to its placeholder.
  terms.insert(terms.begin(), SortTerm{std::move(term), {lower_case_full(text)}});
}

void apply_product_filter_conditions(const Json& filter, const std::optional<std::string>& search_text,
                                     SqlConditionList& conditions, std::vector<SortTerm>& terms, bool grouped,
                                     const std::optional<std::string>& sort_by) {
  if (search_text && !is_blank_text(*search_text)) {
    SearchRanking ranking = grouped ? SearchRanking::Grouped : SearchRanking::Row;
    // A sort chosen by the user other than lastUpdatedAt switches the ranking off; the search
    // still narrows the rows.
    if (sort_by && !sort_by->empty() && *sort_by != "lastUpdatedAt") ranking = SearchRanking::None;
    add_text_search_condition(conditions, terms, *search_text, ranking);
  }
  // Comes after the search, which therefore applies even when the filter is not an object.
  if (!filter.is_object()) return;

  for (auto [key, column] : {std::pair{"inventoryStatus", "enableInventory"}, std::pair{"setRent", "isForRent"},
                             std::pair{"publicStatus", "publicOnWeb"}})
    if (const Json* value = boolean_member(filter, key)) add_equals_condition(conditions, column, *value);
  // Yes asks for a value above 0 and no for exactly 0, so a null in the column matches neither.
  for (auto [key, column] : {std::pair{"setPriceCost", "priceCost"}, std::pair{"arriving", "noArriving"},
                             std::pair{"reservation", "noReservation"}}) {
    on_yes_or_no(
        filter, key, [&] { set_named_condition_owned(conditions, column, quote_identifier(column) + " > 0", {}); },
        [&] { add_equals_condition(conditions, column, Json(0)); });
  }
  // Both answers also require enableInventory, because a stock level means nothing for rows that
  // keep no stock.
  on_yes_or_no(
      filter, "isWaringInventory",
      [&] {
        add_equals_condition(conditions, "enableInventory", Json(true));
        set_named_condition(conditions, "noInventory", "\"noInventory\" <= \"valueWarningInventory\"", {});
      },
      [&] {
        add_equals_condition(conditions, "enableInventory", Json(true));
        set_named_condition(conditions, "noInventory", "\"noInventory\" > \"valueWarningInventory\"", {});
      });
  // A promotion price of 0 counts as set; no looks for null.
  on_yes_or_no(
      filter, "setPricePromotion",
      [&] { set_named_condition(conditions, "pricePromotion", "\"pricePromotion\" >= 0", {}); },
      [&] { add_equals_condition(conditions, "pricePromotion", nullptr); });
  on_yes_or_no(
      filter, "setLabel", [&] { set_named_condition(conditions, "labelId", "\"labelId\" IS NOT NULL", {}); },
      [&] { add_equals_condition(conditions, "labelId", nullptr); });
  if (const Json* labels = nonempty_array_member(filter, "labels"))
    add_in_condition(conditions, "labelId", std::vector<Json>(labels->begin(), labels->end()));

  // Unnamed fragments, appended after every named one.
  SqlConditionList held;
  if (const Json* types = nonempty_array_member(filter, "typeOfProducts"))
    add_product_types(*types, conditions, held);
  // The limits differ: categories and wholesale prices split at none against some, units and
  // classifies at exactly one against more. A product whose units count is 0 matches neither
  // answer of setConvertUnit.
  for (auto [key, field, yes_op, no_op, n] :
       {std::tuple{"setCategory", "categories", ">", "=", 0}, std::tuple{"setPriceWholesale", "arrayPriceWholesales", ">", "=", 0},
        std::tuple{"setConvertUnit", "units", ">", "=", 1}, std::tuple{"setClassify", "classifies", ">", "=", 1}}) {
    on_yes_or_no(
        filter, key, [&] { append_condition(held, array_count_condition(field, yes_op, n)); },
        [&] { append_condition(held, array_count_condition(field, no_op, n)); });
  }
  on_yes_or_no(
      filter, "canSale", [&] { append_condition(held, std::string(kInStockCondition)); },
      [&] { append_condition(held, std::string(kNotInStockCondition)); });
  if (const Json* warnings = nonempty_array_member(filter, "specialWarnings"))
    append_condition(held, special_warnings_fragment(*warnings));
  // Each fragment is moved together with its parameters and in the order gathered, which keeps
  // values and placeholders paired.
  for (SqlCondition& entry : held.entries) append_condition(conditions, std::move(entry.sql), std::move(entry.params));
  add_created_range(filter, conditions);
}

}  // namespace mirel

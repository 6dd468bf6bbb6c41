// The product list query builder: rendering of conditions, terms and
// paging, the two-step read by ids, and the list readers and filter.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "http/readers.hpp"
#include "modules/product/list_filter.hpp"
#include "modules/product/list_params.hpp"
#include "modules/product/product_list_query.hpp"
#include "query_params.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// A bound value as text for comparisons: i:1, r:2.5, t:abc, null.
std::string value_text(const SqlValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return "null";
  if (auto* i = std::get_if<std::int64_t>(&v)) return "i:" + std::to_string(*i);
  // std::to_string prints six decimals, so 2.5 comes out as r:2.500000; an expected double must be
  // built through the same call rather than typed by hand.
  if (auto* r = std::get_if<double>(&v)) return "r:" + std::to_string(*r);
  if (auto* t = std::get_if<std::string>(&v)) return "t:" + *t;
  // Whatever is left becomes one fixed word without its content, so two different blobs would
  // compare as equal here.
  return "blob";
}

// Keeps the order of the values, so a comparison also proves that each value lines up with its ?
// in the rendered SQL.
std::vector<std::string> values_text(const std::vector<SqlValue>& values) {
  std::vector<std::string> out;
  for (const auto& v : values) out.push_back(value_text(v));
  return out;
}

TEST(ProductListQuery, RendersConditionsTermsAndPaging) {
  SqlConditionList list;
  EXPECT_EQ(render_where_clause(list).sql, "");
  // The null value still takes the first place in the list: when labelId is set again below, it
  // renders ahead of enableInventory.
  add_equals_condition(list, "labelId", nullptr);
  // A JSON boolean is bound as an integer, so false is expected as i:0.
  add_equals_condition(list, "enableInventory", Json(false));
  // An empty list must match no row rather than drop the condition; it renders as (0), which is
  // false in SQLite, and binds no value.
  add_in_condition(list, "type", {});
  // Raw conditions have no column key, so the same text added twice stays twice; only keyed
  // conditions replace each other.
  append_condition(list, "\"price\" > 0");
  append_condition(list, "\"price\" > 0");
  add_equals_condition(list, "labelId", Json("L1"));  // replaces in place
  // Mixed types keep their own binding. The largest unsigned 64-bit number does not fit a signed
  // SQLite integer, so it is bound as a double, and the expected text rounds the same way.
  add_in_condition(list, "categoryId", {Json("a"), Json(2), Json(std::numeric_limits<std::uint64_t>::max())});
  SqlText where = render_where_clause(list);
  EXPECT_EQ(where.sql,
            " WHERE (\"labelId\" = ?) AND (\"enableInventory\" = ?) AND (0) AND (\"price\" > 0) AND (\"price\" > 0) "
            "AND (\"categoryId\" IN (?,?,?))");
  EXPECT_EQ(values_text(where.params),
            (std::vector<std::string>{"t:L1", "i:0", "t:a", "i:2", "r:" + std::to_string(18446744073709551615.0)}));

  EXPECT_EQ(sort_term_with_nulls("\"price\"", "DESC").sql, "\"price\" DESC NULLS FIRST");
  EXPECT_EQ(sort_term_with_nulls("\"price\"", "ASC").sql, "\"price\" ASC NULLS LAST");
  // The test for descending is exact: lower-case desc is copied into the SQL as it is, but gets
  // NULLS LAST like an ascending term.
  EXPECT_EQ(sort_term_with_nulls("\"price\"", "desc").sql, "\"price\" desc NULLS LAST");
  EXPECT_EQ(render_order_by({}).sql, "");
  // Terms are joined by a bare comma in the given order, and the values they bind are collected in
  // that same order, after those of the WHERE clause when a whole query is built.
  SqlText order = render_order_by({sort_term_with_nulls("\"noInventory\"", "DESC"),
                                   SortTerm{"instr(\"textSearch\", ?) DESC", {std::string("x")}}});
  EXPECT_EQ(order.sql, " ORDER BY \"noInventory\" DESC NULLS FIRST,instr(\"textSearch\", ?) DESC");
  EXPECT_EQ(values_text(order.params), std::vector<std::string>{"t:x"});

  struct Paging {
    std::optional<std::int64_t> limit, offset;
    const char* text;
  };
  // SQLite accepts OFFSET only after LIMIT, so an offset alone needs LIMIT -1, meaning no limit.
  // With a limit the offset is written whatever its sign; without one, an offset of 0 or below
  // skips nothing and the whole clause is left out.
  for (const Paging& c : std::vector<Paging>{{20, 40, " LIMIT 20 OFFSET 40"},
                                             {20, 0, " LIMIT 20 OFFSET 0"},
                                             {20, -20, " LIMIT 20 OFFSET -20"},
                                             {20, std::nullopt, " LIMIT 20"},
                                             {std::nullopt, 5, " LIMIT -1 OFFSET 5"},
                                             {std::nullopt, 0, ""},
                                             {std::nullopt, -3, ""},
                                             {std::nullopt, std::nullopt, ""}})
    EXPECT_EQ(render_limit_offset(c.limit, c.offset), c.text);

  // An unknown name in the exclusion list is ignored: of the two names only description counts,
  // which leaves 65 columns, one fewer than the detail list below.
  auto columns = product_list_columns_except({"description", "nope"});
  EXPECT_EQ(columns.size(), 65u);
  EXPECT_EQ(columns.front().view(), "productId");
  EXPECT_EQ(product_detail_columns().size(), 66u);
}

TEST(ProductListQuery, ReadsPagesByIdsInTheIdOrder) {
  SyncedDb db;
  // Product d belongs to another shop and has the lowest price, so it would show up in the counts
  // and pages below if the shop condition were lost.
  for (auto [id, shop, price] : {std::tuple{"a", "S", 3.0}, std::tuple{"b", "S", 1.0}, std::tuple{"c", "S", 2.0},
                                 std::tuple{"d", "T", 0.5}})
    ASSERT_TRUE(insert_row(db.conn, "Products",
                           Json{{"productId", id}, {"shopId", shop}, {"active", true}, {"price", price},
                                {"productName", std::string("P") + id}, {"images", Json::array({"x.png"})}}));

  // The result follows the order of the ids and not that of the table: b comes before a, the
  // second b adds no second row, and the unknown x is passed over without an error.
  auto rows = load_products_by_ids_in_order(db.conn, {"b", "a", "b", "x"}, {"productName", "images"});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].dump(), R"({"productName":"Pb","images":["x.png"]})");
  EXPECT_EQ((*rows)[1]["productName"], "Pa");
  // No ids is a successful read of nothing, not an error.
  EXPECT_TRUE(load_products_by_ids_in_order(db.conn, {}, {"productName"})->empty());

  SqlConditionList shop = product_base_conditions("S");
  // By falling price shop S reads a (3), c (2), b (1); limit 2 with offset 1 skips a and returns c
  // and b.
  auto page = query_products_paged(db.conn, shop, {sort_term_with_nulls("\"price\"", "DESC")}, 2, 1,
                                   {"productId", "price"});
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 2u);
  // The price inserted as 2.0 is read back as 2, and the keys follow the order of the requested
  // columns.
  EXPECT_EQ((*page)[0].dump(), R"({"productId":"c","price":2})");
  EXPECT_EQ((*page)[1]["productId"], "b");
  EXPECT_EQ(*query_products_scalar(db.conn, shop, "COUNT(*)"), 3);
  // Adding the empty list to the same conditions turns them into a match of nothing, which gives a
  // count of 0 and an empty list, both of them successful results.
  add_in_condition(shop, "productId", {});
  EXPECT_EQ(*query_products_scalar(db.conn, shop, "COUNT(*)"), 0);
  EXPECT_TRUE(query_products_all(db.conn, shop, {"productId"})->empty());

  // A column that is not text in the id query is the database error.
  auto wrong = query_string_column(db.conn, "SELECT \"price\" FROM \"Products\"", {});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code(), "DB_ERROR");
}

TEST(ProductListParams, PageIndexAndOffset) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* page;
    std::int64_t index, offset;
  };
  // The index is the page cut to a whole number, less one: 2.9 gives 2 and then 1. The offset is
  // the index times 20, held between 0 and the largest integer, so page -4 has index -5 but offset
  // 0. Text that does not read as a number, even for a leading space, means the first page, while
  // NaN reads as 0. Infinite or huge pages stop at the integer limits instead of overflowing.
  for (const Case& c : std::vector<Case>{{"1", 0, 0},
                                         {"3", 2, 40},
                                         {"2.9", 1, 20},
                                         {"0", -1, 0},
                                         {"-4", -5, 0},
                                         {"abc", 0, 0},
                                         {"", 0, 0},
                                         {" 2", 0, 0},
                                         {"1e1", 9, 180},
                                         {"NaN", -1, 0},
                                         {"inf", kMax - 1, kMax},
                                         {"1e300", kMax - 1, kMax},
                                         {"-inf", kMin, 0}}) {
    QueryParams q = query_of({{"page", c.page}});
    EXPECT_EQ(read_page_index(q), c.index) << c.page;
    EXPECT_EQ(product_page_offset(q), c.offset) << c.page;
  }
  EXPECT_EQ(read_page_index(QueryParams{}), 0);
  // Empty text counts as a missing parameter, but text is not trimmed: the leading space below is
  // kept.
  EXPECT_EQ(read_text_param(query_of({{"textSearch", ""}}), "textSearch"), std::nullopt);
  EXPECT_EQ(read_text_param(query_of({{"textSearch", " a"}}), "textSearch"), " a");
  // Only the whole word desc, in any letter case, sorts descending. The result is upper case
  // because sort_term_with_nulls puts nulls first for exactly DESC.
  for (auto [text, dir] : {std::pair{"desc", "DESC"}, std::pair{"DeSc", "DESC"}, std::pair{"descending", "ASC"},
                           std::pair{"", "ASC"}, std::pair{"asc", "ASC"}})
    EXPECT_EQ(sort_direction_of(text), dir) << text;
}

TEST(ProductListFilter, YesAndNoValues) {
  struct Case {
    Json value;
    bool yes, no;
  };
  // Yes and no are not opposites: 2, yes, null and an array are neither, so a filter key holding
  // them adds no condition. Text is trimmed and read as a number, so " 1.0 " is yes, and blank
  // text reads as 0 and is no.
  for (const Case& c : std::vector<Case>{{true, true, false},
                                         {false, false, true},
                                         {1, true, false},
                                         {1.0, true, false},
                                         {0, false, true},
                                         {2, false, false},
                                         {"1", true, false},
                                         {" 1.0 ", true, false},
                                         {"0", false, true},
                                         {"", false, true},
                                         {"  ", false, true},
                                         {"yes", false, false},
                                         {nullptr, false, false},
                                         {Json::array(), false, false}}) {
    EXPECT_EQ(is_json_true_like(&c.value), c.yes) << c.value.dump();
    EXPECT_EQ(is_json_false_like(&c.value), c.no) << c.value.dump();
  }
  // This nullptr is a missing value, unlike the JSON null in the table above; it is neither yes
  // nor no as well.
  EXPECT_FALSE(is_json_true_like(nullptr));
  EXPECT_FALSE(is_json_false_like(nullptr));
}

TEST(ProductListFilter, ReadsTheFilterText) {
  Json defaults = default_product_list_filter();
  EXPECT_EQ(defaults.size(), 16u);
  EXPECT_EQ(defaults.begin().key(), "typeOfProducts");
  // No text, empty text, broken JSON and a JSON null all fall back to the defaults.
  for (const std::optional<std::string>& text :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("{"),
        std::optional<std::string>("null"), std::optional<std::string>(" null ")})
    EXPECT_EQ(read_product_list_filter(text), defaults);
  // Other valid JSON comes back unchanged even when it is no object, so the code that applies the
  // filter has to cope with arrays and numbers.
  EXPECT_EQ(read_product_list_filter("[]"), Json::array());
  EXPECT_EQ(read_product_list_filter("5"), Json(5));
}

// The WHERE text and values a filter adds after the shop's base conditions.
SqlText filtered(const Json& filter, std::optional<std::string> search = std::nullopt,
                 std::vector<SortTerm>* terms_out = nullptr, std::optional<std::string> sort_by = std::nullopt) {
  // Starts from an empty list, so the rendered clause holds nothing but what the filter and the
  // search added.
  SqlConditionList list;
  std::vector<SortTerm> terms;
  apply_product_filter_conditions(filter, search, list, terms, false, sort_by);
  if (terms_out) *terms_out = terms;
  return render_where_clause(list);
}

TEST(ProductListFilter, ConditionsOfEachKey) {
  struct Case {
    const char* filter;
    const char* where;
    std::vector<std::string> values;
  };
  // A negative stored count n stands for -n - 1, so -3 counts as 2 and -1 as 0.
  const std::string cat = "(CASE WHEN \"categories_n\" < 0 THEN -\"categories_n\" - 1 ELSE \"categories_n\" END)";
  const std::string units = "(CASE WHEN \"units_n\" < 0 THEN -\"units_n\" - 1 ELSE \"units_n\" END)";
  // Conditions come out in the builder's own order, not in the order of the filter's keys. In
  // typeOfProducts the first 5 selects ingredients and 6 toppings; a second 5 is bound as a plain
  // type. With plain types alone, both flags must be 0. Unknown warnings are skipped when a known
  // one is present, but match nothing when they stand alone.
  std::vector<Case> cases = {
      {R"({"inventoryStatus":"true","typeOfProducts":[],"specialWarnings":[],"labels":[]})", "", {}},
      {R"({"inventoryStatus":false,"isWaringInventory":true})",
       " WHERE (\"enableInventory\" = ?) AND (\"noInventory\" <= \"valueWarningInventory\")",
       {"i:1"}},
      {R"({"setPriceCost":"1","arriving":"0","reservation":""})",
       " WHERE (\"priceCost\" > 0) AND (\"noArriving\" = ?) AND (\"noReservation\" = ?)",
       {"i:0", "i:0"}},
      {R"({"setPriceCost":2})", "", {}},
      {R"({"setLabel":true,"labels":["L1"]})", " WHERE (\"labelId\" IN (?))", {"t:L1"}},
      {R"({"setLabel":0,"setPricePromotion":1,"publicStatus":true,"setRent":false})",
       " WHERE (\"isForRent\" = ?) AND (\"publicOnWeb\" = ?) AND (\"pricePromotion\" >= 0) AND (\"labelId\" IS NULL)",
       {"i:0", "i:1"}},
      {R"({"typeOfProducts":[1,2]})",
       " WHERE (\"type\" IN (?,?)) AND (\"isIngredient\" = ?) AND (\"isTopping\" = ?)",
       {"i:1", "i:2", "i:0", "i:0"}},
      {R"({"typeOfProducts":[5,"1"],"setCategory":true})",
       " WHERE (\"isIngredient\" = 1 OR (\"type\" = ? AND \"isTopping\" = 0 AND \"isIngredient\" = 0)) AND "
       "(CATEGORY > 0)",
       {"t:1"}},
      {R"({"typeOfProducts":[5,6]})", " WHERE (\"isIngredient\" = 1 OR \"isTopping\" = 1)", {}},
      {R"({"typeOfProducts":[5,5]})",
       " WHERE (\"isIngredient\" = 1 OR (\"type\" = ? AND \"isTopping\" = 0 AND \"isIngredient\" = 0))",
       {"i:5"}},
      {R"({"setConvertUnit":false,"canSale":"1"})",
       " WHERE (UNITS = 1) AND ((\"enableInventory\" = 0 AND \"outOfStock\" = 0) OR (\"enableInventory\" = 1 AND "
       "\"noInventory\" > \"noStoreNotSale\"))",
       {}},
      {R"({"specialWarnings":["nope"]})", " WHERE (0)", {}},
      {R"({"specialWarnings":["price_less_than_priceCost","x","price_equal_priceCost"]})",
       " WHERE (\"price\" < \"priceCost\" OR \"price\" = \"priceCost\")",
       {}},
      {R"({"createdAtFrom":0,"createdAtTo":"2026-01-02T03:04:05Z"})",
       " WHERE (\"createdAt\" <= ?)",
       {"t:2026-01-02T03:04:05.000Z"}},
      {R"({"createdAtFrom":"abc","createdAtTo":12.5})",
       " WHERE (\"createdAt\" >= ? AND \"createdAt\" <= ?)",
       {"t:abc", "t:12.5"}},
  };
  for (const Case& c : cases) {
    std::string where = c.where;
    // Swaps the short marks for the long expressions. Only the first occurrence is replaced, so an
    // expected text can use each mark once.
    for (auto [mark, expr] : {std::pair{std::string("CATEGORY"), cat}, std::pair{std::string("UNITS"), units}})
      if (auto at = where.find(mark); at != std::string::npos) where.replace(at, mark.size(), expr);
    SqlText got = filtered(Json::parse(c.filter));
    EXPECT_EQ(got.sql, where) << c.filter;
    EXPECT_EQ(values_text(got.params), c.values) << c.filter;
  }
  EXPECT_EQ(filtered(Json::array()).sql, "");
}

TEST(ProductListFilter, TextSearch) {
  // Words are split at spaces and lowered, accented letters included. Punctuation is removed
  // without splitting, so THUN-đỏ becomes one word and !! leaves none.
  EXPECT_EQ(search_words("  Áo, THUN-đỏ !! "), (std::vector<std::string>{"áo", "thunđỏ"}));
  EXPECT_TRUE(search_words(" ,.; ").empty());

  // Through the filter, a blank search adds nothing.
  EXPECT_EQ(filtered(Json::object(), std::string("   ")).sql, "");
  // One word, or none: matched as it arrives, no term.
  for (const char* text : {"Áo", "  ", "?!"}) {
    SqlConditionList list;
    std::vector<SortTerm> terms;
    add_text_search_condition(list, terms, text, SearchRanking::Row);
    SqlText where = render_where_clause(list);
    EXPECT_EQ(where.sql, " WHERE (instr(\"textSearch\", ?) > 0)") << text;
    EXPECT_EQ(values_text(where.params), std::vector<std::string>{std::string("t:") + text});
    EXPECT_TRUE(terms.empty());
  }
  // Two words: word starts or the whole text, and the relevance term first.
  std::vector<SortTerm> terms;
  // Each lowered word is bound with a space before it and looked up in the stored text with a
  // space put in front, so it matches only where a word starts. The text as typed may match
  // anywhere.
  SqlText where = filtered(Json::object(), std::string("Áo Đỏ"), &terms);
  EXPECT_EQ(where.sql,
            " WHERE ((instr(' ' || \"textSearch\", ?) > 0 AND instr(' ' || \"textSearch\", ?) > 0) OR "
            "instr(\"textSearch\", ?) > 0)");
  EXPECT_EQ(values_text(where.params), (std::vector<std::string>{"t: áo", "t: đỏ", "t:Áo Đỏ"}));
  ASSERT_EQ(terms.size(), 1u);
  // Dividing by the length ranks shorter texts higher: with 10 characters, a row holding the whole
  // search scores 0.8 / 10 = 0.08, otherwise 0.06. The max with 1 prevents a division by 0 for
  // empty text.
  EXPECT_EQ(terms[0].sql,
            "((CASE WHEN instr(\"textSearch\", ?) >= 1 THEN 0.2 ELSE 0 END) + 0.6) / max(length(\"textSearch\"), 1) "
            "DESC NULLS FIRST");
  EXPECT_EQ(values_text(terms[0].params), std::vector<std::string>{"t:áo đỏ"});
  // A sort other than the last change takes the term away; grouped reads MAX.
  for (auto [sort_by, expect_term] : {std::pair{"price", false}, std::pair{"lastUpdatedAt", true},
                                      std::pair{"", true}}) {
    std::vector<SortTerm> t;
    // Only the collected terms matter here, so the returned clause is dropped.
    filtered(Json::object(), std::string("ao do"), &t, std::string(sort_by));
    EXPECT_EQ(t.size(), expect_term ? 1u : 0u) << sort_by;
  }
  SqlConditionList list;
  std::vector<SortTerm> grouped;
  apply_product_filter_conditions(Json::object(), std::string("ao do"), list, grouped, true, std::nullopt);
  ASSERT_EQ(grouped.size(), 1u);
  EXPECT_NE(grouped[0].sql.find("max(length(MAX(\"textSearch\")), 1)"), std::string::npos);
}

}  // namespace

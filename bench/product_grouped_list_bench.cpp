// The grouped product list and its reconcile on the product lists'
// catalogue (20,000 active products in 6,000 groups, product_list_catalogue.hpp),
// on one connection opened as the server opens its store (memory security
// on). Each operation, called as its route calls it (no HTTP), against
// hand-written statements giving the same page on the same connection:
//   - the first page as the screen opens (grouped, no search, no sort);
//   - the first page with its totals and a two-word search (grouped);
//   - the first page sorted by stock (grouped, the stock rank entry);
//   - the first page in plain mode (filter {});
//   - the reconcile of a loaded list of 10,000 entries (identities only);
//   - the detail of a topping that 2,000 products offer (its users grouped
//     by group and unit).
// Prints the medians, the ratios and the query plans of the statements each
// ran on Products, with whether the group aggregates read the
// (shopId, groupId) index.
//
//   product_grouped_list_bench [rounds=7] [words...] [--no-memory-security]
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/product/grouped_list.hpp"
#include "modules/product/list_filter.hpp"
#include "modules/product/list_reconcile.hpp"
#include "modules/product/product_detail.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_table.hpp"
#include "product_list_catalogue.hpp"
#include "product_list_measure.hpp"
#include "product_lists_hand.hpp"
#include "store/schema_sync.hpp"
#include "text/json_fields.hpp"

namespace product_grouped_list_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

constexpr const char* kGroupIndex = "Products_shopId_groupId";

// The group object as a developer writes it: every list of a group in one
// order, the group's first product the smallest id.
const std::string kHandGroupObject = R"sql(json_object('groupId', "groupId",
  'minPriceCost', MIN("priceCost"), 'maxPriceCost', MAX("priceCost"),
  'totalNoInventory', SUM(CASE WHEN "ratioToBaseUnit" = 1 AND "enableInventory" = 1 THEN "noInventory" ELSE 0 END),
  'hasRemainProduct', MAX(CASE WHEN "outOfStock" = 0 AND "enableInventory" = 0 THEN 1 ELSE 0 END),
  'hasEnableInventory', MAX(CASE WHEN "enableInventory" = 1 THEN 1 ELSE 0 END),
  'minShowPrice', MIN(CASE WHEN "pricePromotion" IS NOT NULL THEN min("pricePromotion", "price") ELSE "price" END),
  'maxShowPrice', MAX(CASE WHEN "pricePromotion" IS NOT NULL THEN min("pricePromotion", "price") ELSE "price" END),
  'maxRate', MAX(CASE WHEN "pricePromotion" IS NOT NULL AND "price" > 0 THEN ("price" - "pricePromotion") / "price" ELSE 0 END),
  'minRate', MIN(CASE WHEN "pricePromotion" IS NOT NULL AND "price" > 0 THEN ("price" - "pricePromotion") / "price" ELSE 0 END),
  'arrayProductId', json_group_array("productId" ORDER BY "productId"),
  'arrayClassifyId', json_group_array("classifyId" ORDER BY "productId"),
  'arrayPrice', json_group_array("price" ORDER BY "productId"),
  'arrayPriceCost', json_group_array("priceCost" ORDER BY "productId"),
  'arrayPriceRent', json_group_array("priceRent" ORDER BY "productId"),
  'arrayPricePromotion', json_group_array("pricePromotion" ORDER BY "productId"),
  'arrayEnableInventory', json_group_array(json(CASE WHEN "enableInventory" IS NULL THEN 'null' WHEN "enableInventory" THEN 'true' ELSE 'false' END) ORDER BY "productId"),
  'arrayOutOfStock', json_group_array(json(CASE WHEN "outOfStock" IS NULL THEN 'null' WHEN "outOfStock" THEN 'true' ELSE 'false' END) ORDER BY "productId"),
  'arrayNoInventory', json_group_array("noInventory" ORDER BY "productId"),
  'arrayUnit', json_group_array("unit" ORDER BY "productId"),
  'arrayRatioToBaseUnit', json_group_array("ratioToBaseUnit" ORDER BY "productId"),
  'lastUpdatedAt', MAX("lastUpdatedAt"), 'maxUpdatedAt', MAX("updatedAt"), 'maxCreatedAt', MAX("createdAt")))sql";

// One grouped page by hand: the totals in one statement, then the page's
// group objects joined to each group's first product, with the properties
// of the group's products read through the page's ids.
Json hand_grouped_page(DbConn& conn, const HandColumns& cols, const std::string& where,
                       const std::vector<SqlValue>& where_params, const std::string& order,
                       const std::vector<SqlValue>& order_params) {
  Json out = Json::object();
  Json entries = Json::array();
  const std::string properties =
      hand_column(*lookup_model("Products").find_field("properties"), false);
  std::string q_properties = properties;
  for (std::size_t at; (at = q_properties.find("p.\"")) != std::string::npos;) q_properties.replace(at, 2, "q.");
  const std::string sql = "WITH page AS (SELECT " + kHandGroupObject + " AS meta, MIN(\"productId\") AS first_id FROM \"Products\" WHERE \"shopId\" = ? AND \"active\" = 1" + where +
                          " GROUP BY \"groupId\" ORDER BY " + order + " LIMIT 20) SELECT page.meta, (SELECT " +
                          "json_group_array(json(" + q_properties + ")) FROM json_each(page.meta, '$.arrayProductId') e " +
                          "JOIN \"Products\" q ON q.\"productId\" = e.value), " + cols.sql +
                          " FROM page CROSS JOIN \"Products\" p ON p.\"productId\" = page.first_id";
  std::vector<SqlValue> where_all = {kShop.shopId};
  where_all.insert(where_all.end(), where_params.begin(), where_params.end());
  std::vector<SqlValue> all = where_all;
  all.insert(all.end(), order_params.begin(), order_params.end());
  each_row(conn, sql, all, [&](const Stmt& st) {
    Json entry = cols.row(st, 2);
    Json meta = Json::parse(st.text_view(0));
    meta["arrayProperties"] = Json::parse(st.text_view(1));
    entry["metaQuery"] = std::move(meta);
    entries.push_back(std::move(entry));
  });
  out["products"] = std::move(entries);
  each_row(conn,
           "SELECT COUNT(DISTINCT \"groupId\"), COUNT(*) FROM \"Products\" WHERE \"shopId\" = ? AND \"active\" = 1" +
               where,
           where_all, [&](const Stmt& st) {
             out["totalGroups"] = st.int64(0);
             out["totalIndividuals"] = st.int64(1);
           });
  return out;
}

// The plain first page by hand: the totals, then the page's rows.
Json hand_plain_page(DbConn& conn, const HandColumns& cols) {
  Json out = Json::object();
  Json rows = Json::array();
  each_row(conn,
           "SELECT " + cols.sql + " FROM \"Products\" p WHERE p.\"shopId\" = ? AND p.\"active\" = 1 ORDER BY " +
               "p.\"productId\" LIMIT 20",
           {kShop.shopId}, [&](const Stmt& st) { rows.push_back(cols.row(st, 0)); });
  out["products"] = std::move(rows);
  each_row(conn, "SELECT COUNT(DISTINCT \"groupId\"), COUNT(*) FROM \"Products\" WHERE \"shopId\" = ? AND \"active\" = 1",
           {kShop.shopId}, [&](const Stmt& st) {
             out["totalGroups"] = st.int64(0);
             out["totalIndividuals"] = st.int64(1);
           });
  return out;
}

// The first 10,000 group ids of the list by its latest change, and the totals.
Json hand_reconcile(DbConn& conn) {
  Json ids = Json::array();
  each_row(conn,
           "SELECT \"groupId\" FROM \"Products\" WHERE \"shopId\" = ? AND \"active\" = 1 GROUP BY \"groupId\" ORDER BY "
           "MAX(\"lastUpdatedAt\") DESC, MAX(\"updatedAt\") DESC, MAX(\"createdAt\") DESC, \"groupId\" LIMIT 10000",
           {kShop.shopId}, [&](const Stmt& st) { ids.push_back(st.text(0)); });
  Json out = {{"orderedIdentities", std::move(ids)}};
  each_row(conn, "SELECT COUNT(DISTINCT \"groupId\"), COUNT(*) FROM \"Products\" WHERE \"shopId\" = ? AND \"active\" = 1",
           {kShop.shopId}, [&](const Stmt& st) {
             out["totalGroups"] = st.int64(0);
             out["totalIndividuals"] = st.int64(1);
             out["totalMatched"] = st.int64(0);
           });
  return out;
}

constexpr int kToppingUsers = 2000;

// Adds the topping to the lists of the first 2,000 products (by id) that
// are no toppings themselves, through the record store; refreshes the
// planner's statistics as the server does after a start.
void offer_topping_widely(DbConn& conn, const std::string& topping) {
  auto tx = check(Transaction::begin(conn), "begin");
  auto rows = check(select_products_with_columns(
                        conn, {StoreFilter::Eq("shopId", kShop.shopId), StoreFilter::Eq("active", true),
                               StoreFilter::Eq("isTopping", false)},
                        std::vector<FieldName>{"productId", "toppingIds"}, {StoreOrder{"productId", false}}),
                    "users");
  int given = 0;
  for (const Json& row : rows) {
    if (given == kToppingUsers) break;
    std::vector<std::string> ids = strings_from_json_array(member_of(row, "toppingIds"));
    ids.push_back(topping);
    check(update_product_by_id(conn, text_member(row, "productId"), Json{{"toppingIds", ids}}), "offer");
    ++given;
  }
  check(tx.commit(), "commit offers");
  check(refresh_planner_statistics_after_open(conn), "planner statistics");
}

// The topping's detail by hand: its row, the products that offer it (read
// through the list's side table) grouped by group and unit, and its sales.
Json hand_topping_detail(DbConn& conn, const std::string& topping) {
  std::vector<FieldName> detail = product_detail_columns();
  detail.emplace_back("feedbackImages");
  static const HandColumns own(detail, false);
  static const HandColumns user(std::vector<FieldName>{"productId", "classifyId", "price", "pricePromotion", "images",
                                                       "properties", "unitBase", "groupId", "unitId", "classifies",
                                                       "productName", "unit", "units", "skuCode"},
                                false);
  Json product;
  each_row(conn,
           "SELECT " + own.sql + " FROM \"Products\" p WHERE p.\"productId\" = ? AND p.\"shopId\" = ? AND p.\"active\" = 1",
           {topping, kShop.shopId}, [&](const Stmt& st) { product = own.row(st, 0); });
  product["mapInfoInTop"] = Json::object();
  const std::string side = lookup_model("Products").find_field("toppingIds")->side_table;
  Json entries = Json::array();
  std::unordered_map<std::string, std::size_t> entry_of;
  each_row(conn,
           "SELECT " + user.sql + " FROM \"Products\" p WHERE p.\"shopId\" = ? AND p.\"active\" = 1 AND p.\"productId\" IN " +
               "(SELECT \"_id\" FROM \"" + side + "\" WHERE \"value\" = ?)",
           {kShop.shopId, topping}, [&](const Stmt& st) {
             Json row = user.row(st, 0);
             auto [at, opened] = entry_of.try_emplace(text_member(row, "groupId") + json_text_whole_as_integer(member_of(row, "unitId")),
                                                      entries.size());
             if (opened) {
               Json entry = row;
               entry["arrayInfoClassifies"] = Json::array({std::move(row)});
               entries.push_back(std::move(entry));
             } else {
               entries[at->second]["arrayInfoClassifies"].push_back(std::move(row));
             }
           });
  product["linkProducts"] = std::move(entries);
  each_row(conn,
           "SELECT COALESCE(SUM(\"netAmount\"),0) FROM \"SellLines\" WHERE \"shopId\" = ? AND \"productId\" = ? AND "
           "\"kindOfOrder\" = 1 AND \"orderStatus\" = 5",
           {kShop.shopId, topping}, [&](const Stmt& st) { product["moneySold"] = st.real(0); });
  return Json{{"product", std::move(product)}};
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int rounds = args.number(0, 7);
  BenchDir dir("product-grouped-list-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const auto start = Clock::now();
  const CatalogueIds catalogue = build_catalogue(conn);
  const std::string topping = catalogue.toppings.front();
  offer_topping_widely(conn, topping);
  std::printf("catalogue built in %.1f s; %s\n", ms_since(start) / 1000, args.settings_label());

  const HandColumns cols(grouped_list_columns(), false);
  const Json grouped_filter = read_product_list_filter(std::nullopt);
  auto list = [&](ProductListRequest request) {
    return [&conn, request] {
      return check(serve_grouped_product_list(conn, kShop, GroupedListQuery{0, request}), "listProductV32");
    };
  };
  // The search of the list: word starts or the whole text, ranked by the
  // share of the text the search is.
  const std::string search_where =
      " AND ((instr(' ' || \"textSearch\", ?) > 0 AND instr(' ' || \"textSearch\", ?) > 0) OR instr(\"textSearch\", ?) "
      "> 0)";
  const std::vector<SqlValue> search_params = {std::string(" ao"), std::string(" thun"), std::string(kSearch)};
  const std::string ranked =
      "((CASE WHEN instr(MAX(\"textSearch\"), ?) >= 1 THEN 0.2 ELSE 0 END) + 0.6) / max(length(MAX(\"textSearch\")), 1) "
      "DESC NULLS FIRST, \"groupId\"";
  const std::string stock_rank =
      "SUM(CASE WHEN \"outOfStock\" = 0 AND \"enableInventory\" = 0 THEN 1000 WHEN \"outOfStock\" = 1 AND "
      "\"enableInventory\" = 0 THEN 1 WHEN \"ratioToBaseUnit\" = 1 AND \"noInventory\" = 0 THEN 0 WHEN "
      "\"ratioToBaseUnit\" = 1 AND \"noInventory\" > 0 THEN 100000 + \"noInventory\" ELSE 0 END) DESC, "
      "MAX(\"lastUpdatedAt\") DESC, MAX(\"updatedAt\") DESC, MAX(\"createdAt\") DESC, \"groupId\"";

  std::vector<Case> cases = {
      // The screen as it opens: no search, no sort, the default filter; the
      // totals are the kept counts, the page the first 20 groups by id.
      // Every product of the catalogue has a group: the hand-written page
      // reads the groups in the index's order.
      {"listProductV32 as it opens, page 1", list({.filter = grouped_filter}),
       [&] { return hand_grouped_page(conn, cols, " AND \"groupId\" IS NOT NULL", {}, "\"groupId\"", {}); }, true,
       kGroupIndex},
      {"listProductV32 \"ao thun\", page 1 with totals",
       list({.text_search = kSearch, .filter = grouped_filter}),
       [&] {
         // The ranking's value is bound after the search's own.
         return hand_grouped_page(conn, cols, search_where, search_params, ranked, {std::string(kSearch)});
       },
       true, kGroupIndex},
      {"listProductV32 sortBy noInventory (desc), page 1",
       list({.sort_by = "noInventory", .sort_type = "DESC", .filter = grouped_filter}),
       [&] { return hand_grouped_page(conn, cols, "", {}, stock_rank, {}); }, true, kGroupIndex},
      {"listProductV32 plain (filter {}), page 1", list({.filter = Json::object()}),
       [&] { return hand_plain_page(conn, cols); }, true},
      {"reconcileListProductV32 loadedCount 10000",
       [&] {
         return check(serve_reconcile_product_list(
                          conn, kShop,
                          ReconcileListInput{10000, {.sort_by = "lastUpdatedAt", .sort_type = "DESC", .filter = grouped_filter}}),
                      "reconcile");
       },
       [&] { return hand_reconcile(conn); }, true, kGroupIndex},
      {"product detail of a topping offered by 2,000 products",
       [&] { return check(serve_product_detail(conn, kShop, topping), "detail"); },
       [&] { return hand_topping_detail(conn, topping); }, false},
  };
  run_cases_and_plans(conn, cases, args.words, rounds);
  return 0;
}

}  // namespace product_grouped_list_bench

MIREL_BENCH(product_grouped_list,
            "[rounds=7]: the grouped product list (page 1 of a two-word search with its totals, sorted by stock, "
            "plain mode) and the reconcile of 10,000 loaded entries on the product lists' catalogue, against "
            "hand-written statements of the same page (prints ratios and query plans, and whether the group "
            "aggregates read the (shopId, groupId) index).",
            product_grouped_list_bench::run)

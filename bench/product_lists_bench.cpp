// The product lists of the management and sales screens on a catalogue of
// 20,000 active products in 6,000 groups (one to five classifies and one or
// two units a group, toppings, ingredients, complex products), with a few
// deleted rows and another shop's rows, on one connection opened as the
// server opens its store (memory security on) and with the planner's
// statistics refreshed as the server refreshes them. Each operation, called
// as its route calls it (no HTTP), against one hand-written statement giving
// the same answer on the same connection:
//   - the product list (page 1 and page 50 of a two-word search; the
//     price and best-selling tabs);
//   - the sales product sync, walked from the first batch to the end;
//   - the sales list (10,000 products, best sellers and the default order),
//     whose answer is its text: against the hand-written statement's rows
//     written by the answer writer, and against its own statements replayed
//     bare;
//   - the warehouse counters (all products, and a two-word search).
// Prints the medians, the ratios and the query plans of the statements each
// operation ran on Products, with the index each reads and where it sorts
// in a temporary B-tree.
//
//   product_lists_bench [rounds=7] [words...] [--no-memory-security]
//
// Words pick the operations whose names hold one of them ("listProduct",
// "init", "bestSell"...). With MIREL_BENCH_TRACE set, also prints the time
// SQLite spent per statement of each operation and of its hand-written one.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/product/product_list_page.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/sales_list.hpp"
#include "modules/product/sales_sync.hpp"
#include "modules/product/warehouse_counters.hpp"
#include "product_list_catalogue.hpp"
#include "product_list_measure.hpp"
#include "product_lists_hand.hpp"
#include "store/schema_sync.hpp"
#include "text/json_writer.hpp"

namespace product_lists_bench {

using namespace mirel;
using namespace mirel::bench;

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int rounds = args.number(0, 7);
  BenchDir dir("product-lists-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  auto start = Clock::now();
  build_catalogue(conn);
  const auto count = [&](const char* where) {
    return check(conn.query_int("SELECT count(*) FROM \"Products\" WHERE " + std::string(where), {kShop.shopId}),
                 "count")
        .value_or(0);
  };
  std::printf("%lld active products of the shop (%lld toppings, %lld ingredients), %lld deleted, %lld of another "
              "shop: built in %.1f s; %s\n",
              (long long)count("\"shopId\" = ? AND \"active\" = 1"),
              (long long)count("\"shopId\" = ? AND \"active\" = 1 AND \"isTopping\" = 1"),
              (long long)count("\"shopId\" = ? AND \"active\" = 1 AND \"isIngredient\" = 1"),
              (long long)count("\"shopId\" = ? AND \"active\" = 0"), (long long)count("\"shopId\" <> ?"),
              ms_since(start) / 1000, args.settings_label());

  const HandColumns list_columns(product_list_columns_except({"description", "location", "internalNote", "taxGroup",
                                                              "vatRate", "tncnRate", "videos", "vat"}),
                                 false);
  const std::vector<std::string_view> sales_left_out = {
      "description", "location",   "internalNote",    "taxGroup",      "vatRate",    "tncnRate",      "videos",
      "labelId",     "slug",       "crcSlug",         "valueWarningInventory", "ingredientIds", "ingredientQuantities",
      "weight",      "expiryDate", "hasReducedValue", "noArriving",    "noReservation", "noDelivering", "classifies",
      "priceWholesale", "orderInGroup", "publicOnWeb", "priceListIds", "priceListData"};
  std::vector<FieldName> sync_names = product_list_columns_except(sales_left_out);
  sync_names.insert(sync_names.end(), {"expiryDate", "lastUpdatedAt"});
  std::vector<std::string_view> list_left_out = sales_left_out;
  list_left_out.insert(list_left_out.end(), {"isForRent", "priceRent", "noSold"});
  std::vector<FieldName> sales_names = product_list_columns_except(list_left_out);
  sales_names.push_back("expiryDate");
  const HandColumns sync_columns(sync_names, true), sales_columns(sales_names, true);

  const GroupOrder by_price{"max(\"price\")", "DESC NULLS FIRST"}, by_sold{"sum(\"noSold\")", "DESC NULLS FIRST"};
  auto product_list = [&](QueryParams q) { return [&conn, q] { return check(serve_product_list(conn, kShop, q), "listProduct"); }; };
  auto sales_list = [&](QueryParams q) {
    return [&conn, q] { return check(sales_product_list_text(conn, kShop, q), "listWhenSalesV37"); };
  };
  // The whole walk: each batch from the cursor of the one before.
  auto sync_walk = [&conn] {
    Json products = Json::array();
    std::optional<std::string> cursor;
    for (;;) {
      Json batch = check(serve_sales_product_sync(conn, kShop.shopId, std::nullopt, cursor), "listWhenSalesV37/init");
      for (Json& p : batch["products"]) products.push_back(std::move(p));
      if (batch["nextCursor"].is_null()) break;
      cursor = batch["nextCursor"].get<std::string>();
    }
    return Json{{"products", std::move(products)}};
  };
  auto counters = [&](QueryParams q) {
    return [&conn, q] { return check(serve_warehouse_counters(conn, kShop, q), "warehouseDataV32"); };
  };
  std::vector<Case> cases = {
      {"listProduct \"ao thun\", page 1", product_list(route_query({{"textSearch", kSearch}})),
       [&] { return hand_product_page(conn, list_columns, kShop.shopId, kSearch, std::nullopt, 0); }, true, "Products_shopId_groupId"},
      {"listProduct \"ao thun\", page 50", product_list(route_query({{"textSearch", kSearch}, {"page", "50"}})),
       [&] { return hand_product_page(conn, list_columns, kShop.shopId, kSearch, std::nullopt, 49 * 20); }, true,
       "Products_shopId_groupId"},
      {"listProduct tab price (desc), page 1", product_list(route_query({{"sortBy", "price"}, {"sortType", "desc"}})),
       [&] { return hand_product_page(conn, list_columns, kShop.shopId, "", by_price, 0); }, false, "Products_shopId_groupId"},
      {"listProduct tab noSold (desc), page 1", product_list(route_query({{"sortBy", "noSold"}, {"sortType", "desc"}})),
       [&] { return hand_product_page(conn, list_columns, kShop.shopId, "", by_sold, 0); }, false, "Products_shopId_groupId"},
      {"listWhenSalesV37/init walk (21 calls)", sync_walk,
       [&] { return hand_sync_walk(conn, sync_columns, kShop.shopId); }, true, "Products_shopId_active_updatedAt"},
      {"warehouseDataV32", counters(route_query({})), [&] { return hand_counters(conn, kShop.shopId, "", {}); }, true},
      {"warehouseDataV32 \"ao thun\"", counters(route_query({{"textSearch", kSearch}})),
       [&] {
         return hand_counters(conn, kShop.shopId,
                              " AND ((instr(' ' || \"textSearch\", ?) > 0 AND instr(' ' || \"textSearch\", ?) > 0) OR "
                              "instr(\"textSearch\", ?) > 0)",
                              {std::string(" ao"), std::string(" thun"), std::string(kSearch)});
       },
       true},
  };
  run_cases_and_plans(conn, cases, args.words, rounds);

  // The sales list's answer is its text, written from the rows: against the
  // hand-written statement's objects written by the answer writer (whose
  // side-table cells come from json_group_array: whole reals as 10.0, flags
  // as 0 and 1, so the texts differ there; the products and their order are
  // compared).
  auto hand_sales_text = [&](const char* order, bool available_first) {
    return [&, order, available_first] {
      return json_text(hand_sales_list(conn, sales_columns, kShop.shopId, order, available_first)["products"]);
    };
  };
  const std::vector<TextCase> text_cases = {
      {"listWhenSalesV37 bestSell (10,000)", sales_list(route_query({{"sortBy", "bestSell"}})),
       hand_sales_text("\"noSold\" DESC NULLS FIRST", false)},
      {"listWhenSalesV37 default order (10,000)", sales_list(route_query({})),
       hand_sales_text("\"lastUpdatedAt\" DESC NULLS FIRST", true)},
  };
  run_text_cases(conn, text_cases, args.words, rounds);
  return 0;
}

}  // namespace product_lists_bench

MIREL_BENCH(product_lists,
            "[rounds=7]: the product list (a two-word search at page 1 and 50, the price and best-selling tabs), "
            "the sales list, the sales product sync walked to its end and the warehouse counters on a catalogue "
            "of 20,000 products in 6,000 groups, against one hand-written statement each giving the same answer "
            "(prints ratios and query plans).",
            product_lists_bench::run)

// The product import of 5,000 sheet rows forming 2,000 groups (1,600
// combos of two or three units, each naming a topping and a part;
// 200 toppings and 200 ingredients placed below them, so the products wait
// for a second pass; ten categories the shop lacks) into an empty shop,
// against the same group bodies created by calling create_product_group
// directly, each in its own transaction, in a second empty shop. Both stores
// are opened as the server opens them (memory security on). Prints both
// times, the time per group and the ratio (aim: at most 1.3), and how the
// grouping and skip checks scale with the number of rows.
//
//   product_import_bench [groups=2000]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "http/app_key.hpp"
#include "lib/router_assembly.hpp"
#include "lib/startup.hpp"
#include "modules/excel_import/group_order.hpp"
#include "modules/excel_import/product_groups.hpp"
#include "modules/excel_import/product_import.hpp"
#include "modules/product/group_writes.hpp"
#include "modules/product/group_body.hpp"
#include "store/kv.hpp"
#include "store/records.hpp"
#include "text/slug.hpp"

namespace product_import_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

Json sheet_row(int row, const std::string& name, const std::string& sku, int ratio, const std::string& unit) {
  return Json{{"rowNumber", row},        {"pricePromotion", nullptr}, {"priceWholesale", nullptr},
              {"barCode", ""},           {"unit", unit},          {"ratioToBaseUnit", ratio},
              {"skuCode", sku},          {"unitBase", "Cái"},     {"enableInventory", true},
              {"outOfStock", false},     {"price", 10000 * ratio}, {"productName", name},
              {"type", 1},               {"priceCost", 7000},     {"noStoreNotSale", 0},
              {"noInventory", 120},      {"valueWarningInventory", 0}, {"publicOnWeb", true},
              {"isTopping", false},      {"ingredientQuantities", Json::object()},
              {"ingredientIds", Json::array()}, {"toppingIds", Json::array()},
              {"categories", Json::array()}, {"variantImages", Json::array()}, {"images", Json::array()},
              {"properties", Json::array()}, {"description", ""}, {"isForRent", false}, {"priceRent", 0}};
}

// `groups` groups: a tenth toppings, a tenth ingredients, the rest products
// of three units (two for the last eighth), products first.
std::vector<Json> make_sheet_rows(int groups) {
  const int parts = groups / 10, products = groups - 2 * parts;
  std::vector<Json> rows;
  int row = 2;
  const char* units[] = {"Cái", "Hộp", "Thùng"};
  const int ratios[] = {1, 6, 24};
  for (int g = 0; g < products; ++g) {
    const int n_units = g < products * 7 / 8 ? 3 : 2;
    for (int u = 0; u < n_units; ++u) {
      Json r = sheet_row(row++, "Sản phẩm " + std::to_string(g), "SP" + std::to_string(g) + "-" + std::to_string(u),
                         ratios[u], units[u]);
      r["type"] = 4;
      r["enableInventory"] = false;
      r["noInventory"] = 0;
      r["categories"] = Json::array({"Nhóm " + std::to_string(g % 10)});
      r["toppingIds"] = Json::array({"TP" + std::to_string(g % parts)});
      r["ingredientIds"] = Json::array({"NL" + std::to_string(g % parts)});
      r["ingredientQuantities"] = Json{{"NL" + std::to_string(g % parts), 2}};
      rows.push_back(std::move(r));
    }
  }
  for (int g = 0; g < parts; ++g) {
    Json r = sheet_row(row++, "Topping " + std::to_string(g), "TP" + std::to_string(g), 1, "Phần");
    r["isTopping"] = true;
    rows.push_back(std::move(r));
  }
  for (int g = 0; g < parts; ++g) rows.push_back(sheet_row(row++, "Nguyên liệu " + std::to_string(g), "NL" + std::to_string(g), 1, "Gói"));
  return rows;
}

AppStatePtr open_shop(const std::filesystem::path& dir, const Session& session, const std::string& token) {
  std::filesystem::create_directories(dir);
  auto opened = store_open(dir / "mirel.db");
  if (!opened) die("store_open: " + opened.error());
  AppStatePtr state = *opened;
  {
    auto db = lock_database(*state);
    check(kv_set(*db, "shopId", session.shopId), "kv");
    check(kv_set(*db, "ownerId", session.ownerId), "kv");
    check(insert_row(*db, "Shops", {{"shopId", session.shopId}, {"shopName", "Bench"}}), "shop");
  }
  std::lock_guard lock(state->tokens_mutex);
  state->tokens.insert(token);
  return state;
}

// The bodies the import sends, created by create_product_group directly in
// the order the import's passes send them.
double create_directly(AppState& state, const Session& session, std::vector<Json> bodies,
                       const CategorySlugMap& categories) {
  SkuProductMap skus;
  std::vector<Json> later;
  auto t = Clock::now();
  auto create = [&](Json body) {
    auto resolved = resolve_group_body(std::move(body), categories, skus);
    if (!resolved) die("resolve: " + resolved.error());
    auto db = lock_database(state);
    check(validate_product_group_body(*resolved, false), "validate");
    check(db->exec("BEGIN IMMEDIATE"), "begin");
    Json reply = check(create_product_group(*db, session, *resolved), "create");
    check(db->exec("COMMIT"), "commit");
    enter_created_skus(skus, reply);
  };
  for (Json& body : bodies) {
    if (!collect_group_units(body).front()->at("toppingIds").empty()) later.push_back(std::move(body));
    else create(std::move(body));
  }
  for (Json& body : later) create(std::move(body));
  return ms_since(t);
}

// Grouping and skip checks alone (no request), to show they stay linear.
double group_only_ms(int groups) {
  std::vector<Json> rows = make_sheet_rows(groups);
  auto t = Clock::now();
  std::vector<Json> failures;
  auto bodies = build_group_bodies(std::move(rows), failures);
  if (!failures.empty()) die("grouping refused a group");
  return ms_since(t);
}

}  // namespace

int run(int argc, char** argv) {
  program_name() = "product_import_bench";
  BenchArgs args = parse_bench_args(argc, argv);
  const int groups = args.numbers.size() > 0 ? args.numbers[0] : 2000;
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("mirel-product-import-bench-" + std::to_string(::getpid()));
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  const Session session{"bench-shop", "bench-owner"};
  const std::string token = "bench-token";
  set_app_key("bench-app-key");  // the in-process requests carry it as the server's would

  std::vector<Json> rows = make_sheet_rows(groups);
  const std::size_t row_count = rows.size();
  std::printf("%zu rows, %d groups\n", row_count, groups);

  AppStatePtr imported = open_shop(root / "import", session, token);
  ProductImportProgress progress;
  progress.total = row_count;
  auto t = Clock::now();
  auto catalogue = [&] {
    auto db = lock_database(*imported);
    return load_shop_catalogue(*db, session.shopId);
  }();
  if (!catalogue) die("catalogue: " + catalogue.error());
  auto failure = import_products_job(rows, ImportWriter{*imported, session}, *catalogue, progress);
  const double import_ms = ms_since(t);
  if (failure) die("import: " + *failure);
  if (progress.created != std::size_t(groups) || !progress.errors.empty())
    die("import created " + std::to_string(progress.created) + ", first error " +
        (progress.errors.empty() ? std::string() : progress.errors[0].dump()));

  // The same bodies, with the categories the import made copied in.
  AppStatePtr direct = open_shop(root / "direct", session, token);
  CategorySlugMap categories;
  Json category_list;
  {
    auto db = lock_database(*imported);
    auto shop = check(select_row_by_pk(*db, "Shops", session.shopId), "shop");
    if (!shop) die("no shop row");
    category_list = shop->at("productCategories");
  }
  {
    auto db = lock_database(*direct);
    check(update_rows(*db, "Shops", Json{{"productCategories", category_list}},
                      {StoreFilter::Eq("shopId", session.shopId)}),
          "categories");
  }
  for (const Json& c : category_list) categories[make_slug(c.at("label").get<std::string>())] = c.at("id");
  std::vector<Json> failures;
  std::vector<Json> bodies = build_group_bodies(rows, failures);
  const double direct_ms = create_directly(*direct, session, std::move(bodies), categories);

  std::printf("import through the route: %.0f ms (%.2f ms per group)\n", import_ms, import_ms / groups);
  std::printf("create_product_group directly: %.0f ms (%.2f ms per group)\n", direct_ms, direct_ms / groups);
  std::printf("ratio import/direct: %.2f (aim <= 1.3)\n", import_ms / direct_ms);
  const double small = group_only_ms(groups / 4), large = group_only_ms(groups);
  std::printf("grouping alone: %.1f ms for %d groups, %.1f ms for %d groups (x%.1f for x4 rows)\n", small, groups / 4,
              large, groups, large / small);
  imported.reset();
  direct.reset();
  std::filesystem::remove_all(root);
  return 0;
}

}  // namespace product_import_bench

MIREL_BENCH(product_import,
            "[groups]: the product import of 5,000 rows in 2,000 groups through the in-process routes against the "
            "same bodies created by create_product_group directly.",
            product_import_bench::run)

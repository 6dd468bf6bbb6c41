// The product workbooks on one shop of 20,000 products (8,000 groups: single
// products, three units of one classify, two colour variants of two units
// each; wholesale tiers, categories, promotions, rent tables, toppings and
// ingredients on some), its store opened as the server opens it (memory
// security on):
//   a) the product export of every active product, through the function the
//      route calls under the database lock and the save it makes after,
//      against hand-written statements reading the same values and bare
//      libxlsxwriter calls writing the same cells (same sheet, formats,
//      widths) into a file; both files are read back and compared cell by
//      cell (aim: at most 1.5x);
//   b) a price update of 5,000 SKUs in 2,000 groups (some named in part),
//      the rows read from a workbook by the sheet reader: the upload's
//      worker with its in-process requests against the update-group
//      operation called directly per group, each in its own transaction,
//      with the bodies the worker builds from the same rows on the same
//      state (aim: at most 1.3x). Two price sets alternate, so every run
//      changes every named price; each side runs each set once. Then the
//      matching and grouping alone at 1,250 / 2,500 / 5,000 rows.
//
//   product_excel_bench [groups=8000] [export rounds=3] [export | prices]
// ("export" or "prices" runs only that half). With MIREL_BENCH_TRACE set,
// prints the statement profile of one run of the direct updates.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "http/app_key.hpp"
#include "lib/router_assembly.hpp"
#include "lib/startup.hpp"
#include "modules/excel_export/export_files.hpp"
#include "modules/excel_export/product_export.hpp"
#include "modules/excel_import/price_update.hpp"
#include "modules/excel_import/price_update_sheet.hpp"
#include "modules/product/group_writes.hpp"
#include "modules/product/group_body.hpp"
#include "product_export_hand.hpp"
#include "store/kv.hpp"
#include "store/records.hpp"
#include "text/xlsx_reader.hpp"

namespace product_excel_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

const Session kSession{"bench-shop", "bench-owner"};
constexpr int kCategories = 20;

// The kind of group g: 0-3 one product, 4-6 three units, 7-9 two colours of
// two units each (2.5 products a group on average).
int group_kind(int g) { return g % 10 < 4 ? 0 : g % 10 < 7 ? 1 : 2; }

std::string sku_of(int g, int classify, int unit) {
  return "SP" + std::to_string(g) + "-" + std::to_string(classify) + std::to_string(unit);
}
double base_price(int g) { return 10000.0 + 500 * (g % 97); }

Json unit_body(int g, int classify, int unit, int ratio, const char* name) {
  const double price = base_price(g) * ratio;
  Json u = {{"unitId", unit},
            {"unitBase", "Cái"},
            {"unit", name},
            {"ratioToBaseUnit", ratio},
            {"skuCode", sku_of(g, classify, unit)},
            {"barCode", "893" + std::to_string(1000000 + g * 10 + classify * 3 + unit)},
            {"price", price},
            {"priceCost", price * 0.7},
            {"pricePromotion", g % 5 == 0 ? Json(price * 0.95) : Json(nullptr)},
            {"priceWholesale", nullptr},
            {"arrayPriceWholesales", Json::array()},
            {"valueWarningInventory", 5},
            {"noStoreNotSale", 0},
            {"enableInventory", g % 3 != 0},
            {"noInventory", g % 3 != 0 ? 100 : 0},
            {"type", 1},
            {"isTopping", g < 4},
            {"toppingIds", Json::array()},
            {"ingredientIds", Json::array()},
            {"ingredientQuantities", Json::object()},
            {"weight", 250 * ratio}};
  if (g % 2 == 0) {
    u["arrayPriceWholesales"] = Json::array({{{"quantity", 10}, {"priceWholesale", price * 0.95}},
                                             {{"quantity", 50}, {"priceWholesale", price * 0.9}}});
  }
  if (g % 25 == 1) {
    u["isForRent"] = true;
    u["priceRent"] = price / 10;
    u["metaInfo"] = {{"priceRentTables", Json::array({{{"days", 1}, {"price", price / 10}},
                                                      {{"days", 3}, {"price", price / 4}}})},
                     {"typeCountRentDays", "offset"}};
  }
  return u;
}

// Group g's creation body: the first four groups are toppings, and every
// 50th group is a combo naming one of their products as its part and
// another as its topping (`parts`, their ids).
Json group_body(int g, const std::vector<std::string>& parts) {
  Json body = {{"productName", "Sản phẩm " + std::to_string(g)},
               {"images", Json::array()},
               {"categories", Json::array({"cat-" + std::to_string(g % kCategories)})},
               {"description", "Mô tả sản phẩm " + std::to_string(g)},
               {"publicOnWeb", g % 4 != 0},
               {"productClassifies", Json::array()}};
  if (g % 3 == 0) body["categories"].push_back("cat-" + std::to_string((g + 7) % kCategories));
  const int kind = group_kind(g);
  const int classifies = kind == 2 ? 2 : 1;
  for (int c = 0; c < classifies; ++c) {
    Json units = Json::array();
    if (kind == 0) {
      units.push_back(unit_body(g, c, 0, 1, "Cái"));
    } else if (kind == 1) {
      units.push_back(unit_body(g, c, 0, 1, "Cái"));
      units.push_back(unit_body(g, c, 1, 6, "Hộp"));
      units.push_back(unit_body(g, c, 2, 24, "Thùng"));
    } else {
      units.push_back(unit_body(g, c, 0, 1, "Cái"));
      units.push_back(unit_body(g, c, 1, 10, "Hộp"));
    }
    if (g % 50 == 7 && !parts.empty()) {
      for (Json& u : units) {
        const std::string& part = parts[g % parts.size()];
        u["toppingIds"] = Json::array({parts[(g + 1) % parts.size()]});
        u["type"] = 4;
        u["enableInventory"] = false;
        u["noInventory"] = 0;
        u["ingredientIds"] = Json::array({part});
        u["ingredientQuantities"] = Json{{part, 2}};
      }
    }
    Json properties = kind == 2 ? Json::array({{{"key", "Màu"}, {"value", c == 0 ? "Đỏ" : "Xanh"}}}) : Json::array();
    body["productClassifies"].push_back({{"properties", properties}, {"productUnits", units}});
  }
  return body;
}

AppStatePtr open_shop(const std::filesystem::path& dir, const std::string& token) {
  std::filesystem::create_directories(dir);
  auto opened = store_open(dir / "mirel.db");
  if (!opened) die("store_open: " + opened.error());
  AppStatePtr state = *opened;
  state->exports_dir = dir / "exports";
  {
    auto db = lock_database(*state);
    check(kv_set(*db, "shopId", kSession.shopId), "kv");
    check(kv_set(*db, "ownerId", kSession.ownerId), "kv");
    Json categories = Json::array();
    for (int c = 0; c < kCategories; ++c)
      categories.push_back({{"id", "cat-" + std::to_string(c)}, {"label", "Danh mục " + std::to_string(c)}});
    check(insert_row(*db, "Shops",
                     {{"shopId", kSession.shopId}, {"shopName", "Cửa hàng Bench"}, {"productCategories", categories}}),
          "shop");
  }
  std::lock_guard lock(state->tokens_mutex);
  state->tokens.insert(token);
  return state;
}

// Creates the groups through the catalogue's own operation, 500 to a
// transaction; the first four groups' products serve as toppings and parts.
void seed_catalogue(AppState& state, int groups) {
  std::vector<std::string> parts;
  auto db = lock_database(state);
  for (int start = 0; start < groups; start += 500) {
    auto tx = check(Transaction::begin(*db), "begin");
    for (int g = start; g < std::min(groups, start + 500); ++g) {
      Json body = group_body(g, parts);
      check(validate_product_group_body(body, false), "group body");
      Json reply = check(create_product_group(*db, kSession, body), "create group");
      if (g < 4)
        for (const auto& [sku, id] : reply.at("mapSkuCodeToProductId").items()) parts.push_back(id.get<std::string>());
    }
    check(tx.commit(), "commit");
  }
}

std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both workbooks' first sheets, cell by cell as the importers read them.
void compare_workbooks(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto left = read_xlsx_workbook(read_bytes(a));
  auto right = read_xlsx_workbook(read_bytes(b));
  if (!left || !right) die("read back the workbooks");
  const CellGrid &x = left->front().cells, &y = right->front().cells;
  if (left->front().name != right->front().name || x.last_row() != y.last_row() || x.last_col() != y.last_col())
    die("the two workbooks differ in their sheet or its size");
  for (std::uint32_t r = 0; r <= x.last_row(); ++r)
    for (std::uint32_t c = 0; c <= x.last_col(); ++c)
      if (format_cell_text(x.at(r, c)) != format_cell_text(y.at(r, c)))
        die("cell (" + std::to_string(r) + "," + std::to_string(c) + ") differs: '" + format_cell_text(x.at(r, c)) +
            "' against '" + format_cell_text(y.at(r, c)) + "'");
}

void bench_export(AppState& state, int rounds) {
  const std::filesystem::path exports = state.exports_dir;
  std::filesystem::create_directories(exports);
  const std::filesystem::path hand_file = exports / "hand.xlsx";
  std::vector<double> route_ms, hand_ms, locked_ms;
  std::string saved;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    auto prepared = [&] {
      auto db = lock_database(state);
      return check(prepare_product_export(*db, kSession, exports), "export");
    }();
    locked_ms.push_back(ms_since(start));
    Request req;
    saved = check(save_workbook_to_files(exports, req, std::move(prepared.workbook), prepared.name), "save").file_name;
    route_ms.push_back(ms_since(start));
    hand_ms.push_back([&] {
      auto db = lock_database(state);
      return hand_product_export(*db, kSession.shopId, hand_file);
    }());
    std::printf("  round %d: export %.0f ms (lock held %.0f ms), hand %.0f ms\n", r + 1, route_ms.back(),
                locked_ms.back(), hand_ms.back());
    if (r + 1 < rounds) std::filesystem::remove(exports / saved);
  }
  compare_workbooks(exports / saved, hand_file);
  const double route = median_of(route_ms), hand = median_of(hand_ms);
  std::printf("export of every product: %.0f ms (lock held %.0f ms) | hand %.0f ms | ratio %.2fx (aim <= 1.5), "
              "cells identical\n",
              route, median_of(locked_ms), hand, route / hand);
}

// The price sheet as the shop would upload it: 2,000 groups, 5,000 rows
// (500 colour groups and 650 three-unit groups named whole, 200 three-unit
// groups named by two units, 650 single products); set 0 carries the seeded
// prices, set 1 new ones.
std::vector<Json> price_rows(const std::filesystem::path& file, int set) {
  lxw_workbook* book = workbook_new(file.string().c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, std::string(kPriceUpdateSheetName).c_str());
  for (std::size_t c = 0; c < PRICE_UPDATE_HEADERS.size(); ++c)
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), std::string(PRICE_UPDATE_HEADERS[c].first).c_str(),
                           nullptr);
  lxw_row_t row = 0;
  auto add = [&](int g, int classify, int unit, int ratio) {
    ++row;
    const double price = base_price(g) * ratio * (set == 0 ? 1 : 1.1);
    worksheet_write_number(sheet, row, 0, row, nullptr);
    worksheet_write_string(sheet, row, 1, sku_of(g, classify, unit).c_str(), nullptr);
    worksheet_write_number(sheet, row, 2, price, nullptr);
    worksheet_write_number(sheet, row, 3, price * 0.7, nullptr);
    worksheet_write_number(sheet, row, 4, g % 5 == 0 ? price * 0.95 : 0, nullptr);
    if (g % 2 == 0) {
      const std::string tiers = number_text_exact(price * 0.95) + "(10) " +
                                number_text_exact(price * 0.9) + "(50)";
      worksheet_write_string(sheet, row, 5, tiers.c_str(), nullptr);
    }
    if (g % 25 == 1) {
      worksheet_write_number(sheet, row, 6, price / 10, nullptr);
      const std::string table = "1-" + number_text_exact(price / 10) + ",3-" +
                                number_text_exact(price / 4);
      worksheet_write_string(sheet, row, 7, table.c_str(), nullptr);
    }
  };
  int colours = 500, whole = 650, partial = 200, singles = 650;
  for (int g = 0; colours + whole + partial + singles > 0; ++g) {
    const int kind = group_kind(g);
    if (kind == 2 && colours > 0) {
      --colours;
      for (int c = 0; c < 2; ++c) add(g, c, 0, 1), add(g, c, 1, 10);
    } else if (kind == 1 && whole > 0 && (g % 4 != 0 || partial == 0)) {
      --whole;
      add(g, 0, 0, 1), add(g, 0, 1, 6), add(g, 0, 2, 24);
    } else if (kind == 1 && partial > 0) {
      --partial;
      add(g, 0, 0, 1), add(g, 0, 2, 24);
    } else if (kind == 0 && singles > 0) {
      --singles;
      add(g, 0, 0, 1);
    }
  }
  if (workbook_close(book) != LXW_NO_ERROR) die("price workbook");
  auto sheets = load_xlsx_sheets(read_bytes(file));
  if (!sheets) die("price workbook: " + sheets.error());
  auto rows = read_price_update_rows(*sheets);
  if (!rows) die("price rows: " + rows.error());
  return std::move(*rows);
}

std::vector<Json> read_active_products(AppState& state) {
  auto db = lock_database(state);
  return check(select_rows(*db, "Products",
                           StoreQuery{.filters = {StoreFilter::Eq("shopId", kSession.shopId),
                                                  StoreFilter::Eq("active", true)}}),
               "products");
}

double run_worker(AppState& state, const std::vector<Json>& rows) {
  PriceUpdateProgress progress;
  progress.total = rows.size();
  const auto start = Clock::now();
  if (auto failed = update_prices_job(rows, state, kSession, read_active_products(state), progress))
    die("price update: " + *failed);
  const double ms = ms_since(start);
  if (!progress.errors.empty()) die("a group was refused: " + progress.errors.front().dump());
  if (progress.updated != 2000) die("updated " + std::to_string(progress.updated) + " groups, not 2000");
  return ms;
}

// The bodies the worker would send for the rows on the present state, sent
// to the update-group operation one group a transaction, each checked as
// the route checks it; only the sending is timed.
double run_direct(AppState& state, const std::vector<Json>& rows) {
  auto plan = plan_price_groups(rows, read_active_products(state));
  if (!plan) die("plan: " + plan.error());
  const auto start = Clock::now();
  for (const Json& planned : plan->bodies) {
    auto db = lock_database(state);
    Json body = planned;
    check(validate_product_group_body(body, true), "update body");
    auto tx = check(Transaction::begin(*db), "begin");
    check(update_product_group(*db, kSession, body), "update group");
    check(tx.commit(), "commit");
  }
  return ms_since(start);
}

void bench_price_update(const AppStatePtr& shared, const std::filesystem::path& folder, const std::string&) {
  AppState& state = *shared;
  const std::vector<Json> sets[] = {price_rows(folder / "prices-0.xlsx", 0), price_rows(folder / "prices-1.xlsx", 1)};
  std::printf("price sheet: %zu rows read by the sheet reader\n", sets[0].size());
  // Each side meets each (state, rows) pair once: worker 0->1, direct 1->0,
  // direct 0->1, worker 1->0.
  const double w1 = run_worker(state, sets[1]);
  StatementProfile profile;
  const bool traced = std::getenv("MIREL_BENCH_TRACE") != nullptr;
  if (traced) profile.attach(*lock_database(state));
  const double d0 = run_direct(state, sets[0]);
  if (traced) {
    StatementProfile::detach(*lock_database(state));
    std::printf("statements of the direct updates (set 0):\n");
    profile.print();
  }
  const double d1 = run_direct(state, sets[1]);
  const double w0 = run_worker(state, sets[0]);
  const double worker = (w0 + w1) / 2, direct = (d0 + d1) / 2;
  std::printf("  worker %.0f / %.0f ms, direct %.0f / %.0f ms\n", w1, w0, d1, d0);
  std::printf("price update of 5,000 SKUs in 2,000 groups: worker %.0f ms (%.2f ms a group) | direct %.0f ms "
              "(%.2f ms a group) | ratio %.2fx (aim <= 1.3)\n",
              worker, worker / 2000, direct, direct / 2000, worker / direct);

  const std::vector<Json> products = read_active_products(state);
  double previous = 0;
  std::size_t previous_rows = 0;
  bool linear = true;
  for (std::size_t n : {std::size_t{1250}, std::size_t{2500}, std::size_t{5000}}) {
    const std::vector<Json> part(sets[1].begin(), sets[1].begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<double> times;
    for (int r = 0; r < 5; ++r) {
      const auto start = Clock::now();
      auto plan = plan_price_groups(part, products);
      times.push_back(ms_since(start));
      if (!plan) die("plan: " + plan.error());
    }
    const double ms = median_of(times);
    std::printf("  matching and grouping, %zu rows over %zu products: %.1f ms (%.1f us a row", n, products.size(), ms,
                ms * 1000 / static_cast<double>(n));
    if (previous_rows > 0)
      std::printf(", %.1f us each added row", (ms - previous) * 1000 / static_cast<double>(n - previous_rows));
    std::printf(")\n");
    if (previous > 0 && ms > previous * 2.3) linear = false;
    previous = ms;
    previous_rows = n;
  }
  std::printf("matching and grouping: %s\n", linear ? "linear (each doubling of the rows at most doubles the time, "
                                                      "within noise)"
                                                    : "NOT linear: a doubling of the rows more than doubled the time");
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int groups = args.number(0, 8000);
  const int rounds = args.number(1, 3);
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("mirel-product-excel-bench-" + std::to_string(::getpid()));
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  const std::string token = "bench-token";
  set_app_key("bench-app-key");  // the in-process requests carry it as the server's would
  {
    AppStatePtr state = open_shop(root / "shop", token);
    auto start = Clock::now();
    seed_catalogue(*state, groups);
    const std::size_t products = read_active_products(*state).size();
    std::printf("server settings (freed memory wiped); %d groups, %zu products seeded in %.0f ms\n", groups, products,
                ms_since(start));
    if (!args.has_word("prices")) bench_export(*state, rounds);
    if (!args.has_word("export")) bench_price_update(state, root, token);
  }
  std::filesystem::remove_all(root);
  return 0;
}

}  // namespace product_excel_bench

MIREL_BENCH(product_excel,
            "[groups] [rounds]: the product export of 20,000 products against hand-written statements and bare "
            "libxlsxwriter calls writing the same cells (both files compared), and a price update of 5,000 SKUs "
            "in 2,000 groups through the worker's in-process requests against the update-group operation called "
            "per group with the same bodies, with the matching and grouping alone at 1,250 to 5,000 rows.",
            product_excel_bench::run)

// The bulk product change (PUT /product/updateMeta) over 5,000 products in
// 200 groups, each with an automatic wholesale tier, on one connection
// opened as the server opens its store (memory security on), called as its
// route calls it (no HTTP), against hand-written statements leaving the
// same rows on the same connection, each in one transaction:
//   - a "%" promotion without a price (one expression over every product's
//     price) with two price-list patches, one automatic and one fixed;
//   - a new price, which moves every automatic tier of the lists and of the
//     wholesale tiers.
// Every round starts from the same rows (rolled back). Prints the medians,
// the ratios and the query plans of the statements the route runs on
// Products and its side tables, and fails when the two sides leave
// different rows.
//
//   product_bulk_meta_bench [rounds=7] [--no-memory-security]
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "product_list_measure.hpp"
#include "modules/product/bulk_meta.hpp"
#include "store/records.hpp"
#include "store/planner_stats.hpp"
#include "store/schema_sync.hpp"
#include "store/side_storage.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

namespace product_bulk_meta_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

const Session kSession{"shop-bulk", "owner-bulk"};
constexpr int kProducts = 5000;
constexpr int kGroups = 200;
constexpr double kWholesaleAdjust = 500;
constexpr double kNewPrice = 20000;
constexpr double kPromotionShare = 0.9;  // "%" with changePriceValue 10

double price_of(int i) { return 10000 + (i % 50) * 100; }

void build_catalogue(DbConn& conn) {
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row_only(conn, "Shops", {{"shopId", kSession.shopId}, {"shopName", "Bench"}}), "shop");
  for (int i = 0; i < kProducts; ++i) {
    Json row =
        plain_product_row(kSession.shopId, "p-" + std::to_string(i), i % kGroups, "c-" + std::to_string(i), 5000, 10);
    row["price"] = price_of(i);
    row["arrayPriceWholesales"] = {{{"quantity", 10},
                                    {"priceWholesale", price_of(i) - kWholesaleAdjust},
                                    {"adjust", kWholesaleAdjust},
                                    {"autoAdjust", true}}};
    check(insert_row_only(conn, "Products", row), "product");
  }
  check(tx.commit(), "commit catalogue");
}

std::vector<std::string> group_ids() {
  std::vector<std::string> ids;
  for (int g = 0; g < kGroups; ++g) ids.push_back("g-" + std::to_string(g));
  return ids;
}

const Json kAutoTiers = {{{"quantity", 5}, {"adjust", 200}, {"autoAdjust", true}},
                         {{"quantity", 10}, {"adjust", 400}, {"autoAdjust", true}}};
const Json kFixedTiers = {{{"quantity", 5}, {"price", 9000}}, {{"quantity", 10}, {"price", 8000}}};

UpdateMetaRequest promotion_request() {
  Json meta = {
      {"pricePromotion", "%"},
      {"changePriceValue", 10},
      {"priceListPatches", {{{"priceListId", 1}, {"data", kAutoTiers}}, {{"priceListId", 2}, {"data", kFixedTiers}}}}};
  return UpdateMetaRequest{group_ids(), std::nullopt, std::move(meta)};
}
UpdateMetaRequest price_request() { return UpdateMetaRequest{group_ids(), std::nullopt, {{"price", kNewPrice}}}; }

// The automatic list of a product priced `price`, as the route builds it.
Json auto_list(double price) {
  Json list = Json::array();
  for (const Json& tier : kAutoTiers)
    list.push_back({{"quantity", tier["quantity"]},
                    {"price", make_json_number(price - tier["adjust"].get<double>())},
                    {"adjust", tier["adjust"]},
                    {"autoAdjust", true}});
  return list;
}

Stmt prep(DbConn& conn, const std::string& sql) { return check(conn.prepare_uncached(sql), "prepare"); }
void run(Stmt& st) {
  check(st.run(), "run");
  sqlite3_reset(st.raw());
}

const char* kSelection = " WHERE \"shopId\" = ? AND \"active\" = 1 AND \"groupId\" IN (SELECT value FROM json_each(?))";

// The same change by hand: one set-based UPDATE of the plain columns; for
// the patches, per product the side rows of priceListIds and the leaves of
// priceListData; for a new price, the automatic tiers read from the leaves
// and moved in place, and the wholesale tiers in one UPDATE.
class HandMeta {
 public:
  explicit HandMeta(DbConn& conn)
      : conn_(conn),
        groups_(Json(group_ids()).dump()),
        promote_(prep(
            conn,
            std::string("UPDATE \"Products\" SET \"pricePromotion\" = \"price\" * ?, \"updatedAt\" = ?") + kSelection)),
        reprice_(prep(conn, std::string("UPDATE \"Products\" SET \"price\" = ?, \"updatedAt\" = ?") + kSelection)),
        ids_(prep(conn, std::string("SELECT \"productId\", \"price\" FROM \"Products\"") + kSelection)),
        list_ids_delete_(prep(conn, "DELETE FROM \"Products_priceListIds\" WHERE \"_id\" = ?")),
        list_ids_insert_(
            prep(conn, "INSERT INTO \"Products_priceListIds\" (\"_id\",\"_pos\",\"value\") VALUES (?,?,?)")),
        data_delete_(prep(
            conn, "DELETE FROM \"Attrs\" WHERE \"tbl\" = 'Products' AND \"id\" = ? AND \"col\" = 'priceListData'")),
        data_insert_(prep(conn,
                          "INSERT INTO \"Attrs\" (\"tbl\",\"id\",\"col\",\"path\",\"kind\",\"value\") "
                          "VALUES ('Products',?,'priceListData',?,?,?)")),
        lists_n_(prep(conn,
                      "UPDATE \"Products\" SET \"priceListIds_n\" = 2, \"priceListData_n\" = -1, \"updatedAt\" = ? "
                      "WHERE \"productId\" = ?")),
        auto_tiers_(prep(conn, std::string("SELECT f.\"id\", substr(f.\"path\", 1, length(f.\"path\") - 10), "
                                           "a.\"value\" FROM \"Attrs\" f JOIN \"Attrs\" a ON a.\"tbl\" = f.\"tbl\" "
                                           "AND a.\"id\" = f.\"id\" AND a.\"col\" = f.\"col\" AND a.\"path\" = "
                                           "substr(f.\"path\", 1, length(f.\"path\") - 10) || 'adjust' WHERE "
                                           "f.\"tbl\" = 'Products' AND f.\"col\" = 'priceListData' AND f.\"kind\" = 1 "
                                           "AND f.\"value\" = 1 AND f.\"path\" LIKE '%.autoAdjust' AND f.\"id\" IN "
                                           "(SELECT \"productId\" FROM \"Products\"") +
                                   kSelection + ")")),
        tier_price_(prep(conn,
                         "UPDATE \"Attrs\" SET \"value\" = ? WHERE \"tbl\" = 'Products' AND \"id\" = ? AND "
                         "\"col\" = 'priceListData' AND \"path\" = ?")),
        wholesale_price_(prep(conn, std::string("UPDATE \"Products_arrayPriceWholesales\" SET \"priceWholesale\" = ? - "
                                                "\"adjust\" WHERE \"autoAdjust\" = 1 AND \"_id\" IN (SELECT "
                                                "\"productId\" FROM \"Products\"") +
                                        kSelection + ")")) {}

  void promotion() {
    const std::string now = format_now_iso();
    promote_.bind(1, kPromotionShare).bind_static(2, now).bind_static(3, kSession.shopId).bind_static(4, groups_);
    run(promote_);
    for (const auto& [id, price] : products()) {
      list_ids_delete_.bind_static(1, id);
      run(list_ids_delete_);
      for (std::int64_t pos = 0; pos < 2; ++pos) {
        list_ids_insert_.bind_static(1, id).bind(2, pos).bind(3, pos + 1);
        run(list_ids_insert_);
      }
      data_delete_.bind_static(1, id);
      run(data_delete_);
      std::vector<AttrLeaf> leaves;
      flatten_to_attrs(Json{{"1", auto_list(price)}, {"2", kFixedTiers}}, "", leaves);
      for (const AttrLeaf& leaf : leaves) {
        data_insert_.bind_static(1, id).bind_static(2, leaf.path).bind(3, leaf.kind).bind_static(4, leaf.value);
        run(data_insert_);
      }
      lists_n_.bind_static(1, now).bind_static(2, id);
      run(lists_n_);
    }
  }

  // The new price, then the automatic tiers of the price lists found in
  // the leaves (an autoAdjust leaf that is true, its adjust beside it) and
  // those of the wholesale rows, each moved to the price less its discount.
  void new_price() {
    const std::string now = format_now_iso();
    reprice_.bind(1, kNewPrice).bind_static(2, now).bind_static(3, kSession.shopId).bind_static(4, groups_);
    run(reprice_);
    auto_tiers_.bind_static(1, kSession.shopId).bind_static(2, groups_);
    std::vector<std::tuple<std::string, std::string, double>> tiers;
    while (check(auto_tiers_.step(), "step"))
      tiers.emplace_back(auto_tiers_.text(0), auto_tiers_.text(1) + "price", auto_tiers_.real(2));
    sqlite3_reset(auto_tiers_.raw());
    for (const auto& [id, path, adjust] : tiers) {
      tier_price_.bind(1, kNewPrice - adjust).bind_static(2, id).bind_static(3, path);
      run(tier_price_);
    }
    wholesale_price_.bind(1, kNewPrice).bind_static(2, kSession.shopId).bind_static(3, groups_);
    run(wholesale_price_);
  }

 private:
  std::vector<std::pair<std::string, double>> products() {
    std::vector<std::pair<std::string, double>> out;
    ids_.bind_static(1, kSession.shopId).bind_static(2, groups_);
    while (check(ids_.step(), "step")) out.emplace_back(ids_.text(0), ids_.real(1));
    sqlite3_reset(ids_.raw());
    return out;
  }

  DbConn& conn_;
  std::string groups_;
  Stmt promote_, reprice_, ids_, list_ids_delete_, list_ids_insert_, data_delete_, data_insert_, lists_n_, auto_tiers_,
      tier_price_, wholesale_price_;
};

double timed_then_rolled_back(DbConn& conn, const std::function<void()>& work) {
  auto tx = check(Transaction::begin(conn), "begin");
  const auto start = Clock::now();
  work();
  return ms_since(start);  // the transaction rolls back as it goes
}

void route(DbConn& conn, const UpdateMetaRequest& request) {
  check(update_product_meta(conn, kSession, request), "updateMeta");
}

// The tier columns of a few products after the work, to show that both
// sides leave the same rows.
Json sample_after(DbConn& conn, const std::function<void()>& work) {
  auto tx = check(Transaction::begin(conn), "begin");
  work();
  Json out = Json::array();
  for (const char* id : {"p-0", "p-2500", "p-4999"}) {
    auto row = check(select_row_by_pk(conn, "Products", id), "sample");
    out.push_back(
        pick_json_fields(*row, {"price", "pricePromotion", "priceListIds", "priceListData", "arrayPriceWholesales"}));
  }
  return out;
}

// Prints the statements the route runs on Products and its side tables,
// with their plans; false (with a message) when the hand-written side leaves
// other tier columns.
bool same_rows_with_plans(DbConn& conn, const char* what, const std::function<void()>& by_route,
                          const std::function<void()>& by_hand) {
  TableStatementLog log("Products");
  log.from = "\"Products";
  log.attach(conn);
  const Json routed = sample_after(conn, by_route);
  TableStatementLog::detach(conn);
  std::printf("statements of %s and their plans:\n", what);
  print_plans(conn, log.sql, nullptr);
  if (routed == sample_after(conn, by_hand)) return true;
  std::fprintf(stderr, "%s leaves other rows than the hand-written statements\n", what);
  return false;
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int rounds = args.number(0, 7);
  BenchDir dir("product-bulk-meta-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const double built = seconds_of([&] { build_catalogue(conn); });
  check(refresh_planner_statistics_after_open(conn), "planner statistics");
  std::printf("%s\n%d products in %d groups with an automatic wholesale tier: built in %.1f s\n", args.settings_label(),
              kProducts, kGroups, built);
  HandMeta hand(conn);
  const UpdateMetaRequest promotion = promotion_request(), price = price_request();

  if (!same_rows_with_plans(
          conn, "the promotion with patches", [&] { route(conn, promotion); }, [&] { hand.promotion(); }))
    return 1;
  auto line = [](const char* what, std::pair<double, double> medians) {
    std::printf("%-62s route %8.1f ms  hand %8.1f ms  ratio %.2f\n", what, medians.first, medians.second,
                medians.first / medians.second);
  };
  line("\"%\" without price + 2 price-list patches, 5,000 products",
       alternating_medians(
           rounds, [&] { return timed_then_rolled_back(conn, [&] { route(conn, promotion); }); },
           [&] { return timed_then_rolled_back(conn, [&] { hand.promotion(); }); }));

  // The new price moves the tiers the patches left.
  {
    auto tx = check(Transaction::begin(conn), "begin");
    route(conn, promotion);
    check(tx.commit(), "commit patches");
  }
  if (!same_rows_with_plans(
          conn, "the new price", [&] { route(conn, price); }, [&] { hand.new_price(); }))
    return 1;
  // With MIREL_BENCH_TRACE set: the time SQLite spent per statement of one
  // new price by the route.
  if (std::getenv("MIREL_BENCH_TRACE")) {
    StatementProfile profile;
    profile.attach(conn);
    const double total = timed_then_rolled_back(conn, [&] { route(conn, price); });
    StatementProfile::detach(conn);
    std::printf("route: %.1f ms in all, ", total);
    profile.print();
  }
  line("new price with automatic tiers, 5,000 products",
       alternating_medians(
           rounds, [&] { return timed_then_rolled_back(conn, [&] { route(conn, price); }); },
           [&] { return timed_then_rolled_back(conn, [&] { hand.new_price(); }); }));
  return 0;
}

}  // namespace product_bulk_meta_bench

MIREL_BENCH(product_bulk_meta,
            "[rounds=7]: the bulk product change over 5,000 products in 200 groups (a \"%\" promotion without "
            "price with two price-list patches; a new price moving the automatic tiers) against hand-written "
            "statements leaving the same rows (ratios and query plans).",
            product_bulk_meta_bench::run)

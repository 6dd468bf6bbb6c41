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
// the ratios and the query plans of the statements that select and update
// the products.
//
//   product_bulk_meta_bench [rounds=7] [--no-memory-security]
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "modules/product/bulk_meta.hpp"
#include "store/records.hpp"
#include "store/planner_stats.hpp"
#include "store/schema_sync.hpp"
#include "store/side_storage.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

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

// The same change by hand: one set-based UPDATE of the plain columns, then
// per product the side rows of priceListIds, the leaves of priceListData
// and (for a new price) the changed tier prices in place.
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
        tier_price_(prep(conn,
                         "UPDATE \"Attrs\" SET \"value\" = ? WHERE \"tbl\" = 'Products' AND \"id\" = ? AND "
                         "\"col\" = 'priceListData' AND \"path\" = ?")),
        wholesale_price_(prep(conn,
                              "UPDATE \"Products_arrayPriceWholesales\" SET \"priceWholesale\" = ? WHERE "
                              "\"_id\" = ? AND \"_pos\" = 0")) {}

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

  void new_price() {
    reprice_.bind(1, kNewPrice)
        .bind_static(2, format_now_iso())
        .bind_static(3, kSession.shopId)
        .bind_static(4, groups_);
    run(reprice_);
    for (const auto& [id, price] : products()) {
      for (std::size_t t = 0; t < kAutoTiers.size(); ++t) {
        tier_price_.bind(1, kNewPrice - kAutoTiers[t]["adjust"].get<double>())
            .bind_static(2, id)
            .bind(3, "1[" + std::to_string(t) + "].price");
        run(tier_price_);
      }
      wholesale_price_.bind(1, kNewPrice - kWholesaleAdjust).bind_static(2, id);
      run(wholesale_price_);
    }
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
  Stmt promote_, reprice_, ids_, list_ids_delete_, list_ids_insert_, data_delete_, data_insert_, lists_n_, tier_price_,
      wholesale_price_;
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

void print_plan(DbConn& conn, const std::string& what, const std::string& sql) {
  auto plan = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
  std::string detail;
  while (check(plan.step(), "plan step")) detail += plan.text(3) + "; ";
  std::printf("%s plan: %s\n", what.c_str(), detail.c_str());
}

}  // namespace

int main(int argc, char** argv) {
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

  print_plan(conn, "selection",
             std::string("SELECT \"productId\" FROM \"Products\" WHERE (\"shopId\" = ?) AND (\"active\" = ?) AND "
                         "(\"groupId\" IN (?,?))"));
  print_plan(conn, "plain update",
             "UPDATE \"Products\" SET \"pricePromotion\" = \"price\" * ?, \"updatedAt\" = ? WHERE (\"productId\" IN "
             "(SELECT value FROM json_each(?)))");

  if (sample_after(conn, [&] { route(conn, promotion); }) != sample_after(conn, [&] { hand.promotion(); })) {
    std::fprintf(stderr, "the promotion and patches leave other rows than the hand-written statements\n");
    return 1;
  }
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
  if (sample_after(conn, [&] { route(conn, price); }) != sample_after(conn, [&] { hand.new_price(); })) {
    std::fprintf(stderr, "the new price leaves other rows than the hand-written statements\n");
    return 1;
  }
  line("new price with automatic tiers, 5,000 products",
       alternating_medians(
           rounds, [&] { return timed_then_rolled_back(conn, [&] { route(conn, price); }); },
           [&] { return timed_then_rolled_back(conn, [&] { hand.new_price(); }); }));
  return 0;
}

// The record store against hand-written prepared statements that keep the
// same rows and side rows: write, read back, update and delete of
// Products-shaped records (list, rows and tree fields), and one list of all
// of them. Prints the best time of each side and the ratio store /
// hand-written, with the median of the rounds' own ratios.
//
//   record_store_bench [records=10000] [rounds=3] [--no-memory-security] [store|hand]
//
// Each side of each round runs on a fresh database file opened as the server
// opens its store (bench_common.hpp); the side that goes first alternates
// from round to round. The hand-written side binds its texts without a copy,
// as the store does. "store" or "hand" runs one side only (for profiling).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "products_by_hand.hpp"
#include "schema/model.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace record_store_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// "write" inserts with insert_row_only under keys made for the run
// (InsertOptions::new_key); "write+row" inserts the same records again, after
// the delete, with insert_row: each key looked up for earlier side storage
// and the stored row built and given back (the hand-written side's figure is
// its one write).
constexpr int kOps = 6;
const char* const kOpNames[kOps] = {"write", "read", "update", "delete", "list", "write+row"};
struct Times {
  double t[kOps] = {0, 0, 0, 0, 0, 0};
};

// A fresh database with the Products tables, opened as the server opens its
// store.
DbConn fresh_products_db(BenchDir& dir, const BenchArgs& args, const Model& products) {
  DbConn conn = open_like_server(dir.fresh_file(), random_hex_key(), args);
  for (const auto& sql : attrs_table_ddl()) check(conn.exec(sql), "ddl");
  for (const auto& sql : model_table_ddl(products)) check(conn.exec(sql), "ddl");
  return conn;
}

double in_transaction(DbConn& conn, const std::function<void()>& work) {
  return seconds_of([&] {
    check(conn.exec("BEGIN"), "begin");
    work();
    check(conn.exec("COMMIT"), "commit");
  });
}

struct Workload {
  const Model& products;
  const std::vector<Product>& data;
  const std::vector<Json>& records;
  std::size_t sink = 0;
};

Times run_store(DbConn& conn, Workload& w, int round) {
  Times t;
  t.t[0] = in_transaction(conn, [&] {
    for (const Json& r : w.records) check(insert_row_only(conn, w.products, r, {.new_key = true}), "insert");
  });
  t.t[1] = in_transaction(conn, [&] {
    for (const Product& p : w.data) w.sink += check(select_row_by_pk(conn, w.products, p.id), "select")->size();
  });
  t.t[4] = in_transaction(conn, [&] {
    StoreQuery q;
    q.filters.push_back(StoreFilter::Eq("shopId", "shop1"));
    w.sink += check(select_rows(conn, w.products, std::move(q)), "list").size();
  });
  t.t[2] = in_transaction(conn, [&] {
    const std::string name = "Đổi tên " + std::to_string(round);
    for (const Product& p : w.data) {
      Json images = {"new-" + p.images[0], "new-" + p.images[1]};
      Json roses = {{"e1", {{"type", p.rose_type + 1}, {"value", p.rose_value}}}, {"e2", {{"type", 2}, {"value", 3}}}};
      w.sink +=
          check(update_rows(conn, w.products,
                            {{"productName", name}, {"price", p.price + 1}, {"images", images}, {"mapRoses", roses}},
                            {StoreFilter::Eq("productId", p.id)}),
                "update");
    }
  });
  t.t[3] = in_transaction(conn, [&] {
    for (const Product& p : w.data)
      w.sink += check(delete_rows(conn, w.products, {StoreFilter::Eq("productId", p.id)}), "delete");
  });
  t.t[5] = in_transaction(conn, [&] {
    for (const Json& r : w.records) w.sink += check(insert_row(conn, w.products, r), "insert").size();
  });
  return t;
}

Times run_hand(DbConn& conn, Workload& w, int round) {
  Hand hand(conn, w.products);
  Times t;
  t.t[0] = in_transaction(conn, [&] {
    for (const Product& p : w.data) hand.insert(p);
  });
  t.t[1] = in_transaction(conn, [&] {
    for (const Product& p : w.data) w.sink += hand.read(p.id).size();
  });
  t.t[4] = in_transaction(conn, [&] { w.sink += hand.list().size(); });
  t.t[2] = in_transaction(conn, [&] {
    const std::string name = "Đổi tên " + std::to_string(round);
    const std::string now = format_now_iso();
    for (const Product& p : w.data) hand.update(p, name, now);
  });
  t.t[3] = in_transaction(conn, [&] {
    for (const Product& p : w.data) hand.remove(p);
  });
  t.t[5] = t.t[0];
  return t;
}

// The two sides store the same thing: one record written and read back both
// ways.
void compare_one_record(DbConn& conn, Workload& w) {
  Hand hand(conn, w.products);
  check(conn.exec("BEGIN"), "begin");
  hand.insert(w.data[0]);
  Json by_hand = hand.read(w.data[0].id);
  hand.remove(w.data[0]);
  check(insert_row(conn, w.products, w.records[0]), "insert");
  Json by_store = *check(select_row_by_pk(conn, w.products, w.data[0].id), "select");
  check(conn.exec("ROLLBACK"), "rollback");
  for (const char* f : {"categories", "images", "toppingIds", "properties", "units", "arrayPriceWholesales", "mapRoses",
                        "metaInfo", "ingredientQuantities", "price", "productName"})
    if (by_hand[f] != by_store[f])
      std::fprintf(stderr, "mismatch in %s: %s vs %s\n", f, by_hand[f].dump().c_str(), by_store[f].dump().c_str());
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int n = args.number(0, 10000), rounds = args.number(1, 3);
  const bool run_store_side = !args.has_word("hand"), run_hand_side = !args.has_word("store");
  BenchDir dir("mirel-store-bench");
  const Model& products = lookup_model("Products");

  std::vector<Product> data;
  std::vector<Json> records;
  for (int i = 0; i < n; ++i) {
    data.push_back(make_product(i));
    records.push_back(product_record(data.back()));
  }
  Workload work{products, data, records};
  StatementProfile profile;
  const bool trace = std::getenv("MIREL_BENCH_TRACE") != nullptr;

  std::vector<Times> store_times, hand_times;
  auto one_side = [&](bool store) {
    DbConn conn = fresh_products_db(dir, args, products);
    if (trace && store) profile.attach(conn);
    (store ? store_times : hand_times).push_back(store ? run_store(conn, work, 0) : run_hand(conn, work, 0));
  };
  for (int round = 0; round < rounds; ++round) {
    // Alternating order: neither side always meets the warmer machine.
    const bool store_first = round % 2 == 0;
    for (bool store : {store_first, !store_first})
      if (store ? run_store_side : run_hand_side) one_side(store);
  }
  {
    DbConn conn = fresh_products_db(dir, args, products);
    compare_one_record(conn, work);
  }

  std::printf("%d Products records, %d rounds, one transaction per operation, %s\n", n, rounds, args.settings_label());
  std::printf("%-8s %12s %12s %8s %14s\n", "op", "store ms", "hand ms", "ratio", "median ratio");
  for (int k = 0; k < kOps; ++k) {
    double best_store = 1e30, best_hand = 1e30;
    std::vector<double> ratios;
    for (const Times& t : store_times) best_store = std::min(best_store, t.t[k]);
    for (const Times& t : hand_times) best_hand = std::min(best_hand, t.t[k]);
    for (std::size_t r = 0; r < store_times.size() && r < hand_times.size(); ++r)
      ratios.push_back(store_times[r].t[k] / hand_times[r].t[k]);
    std::printf("%-8s %12.1f %12.1f %8.2f %14.2f\n", kOpNames[k], best_store * 1e3, best_hand * 1e3,
                best_store / best_hand, median_of(ratios));
  }
  std::fprintf(stderr, "(%zu)\n", work.sink);
  if (trace) profile.print();
  return 0;
}

}  // namespace record_store_bench

MIREL_BENCH(record_store,
            "[records] [rounds]: the record store against hand-written statements over the same rows (prints "
            "store/hand ratios).",
            record_store_bench::run)

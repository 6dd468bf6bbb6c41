// The sell-order create on a catalogue of many products, in process without
// HTTP, on one connection opened as the server opens its store (memory
// security on): 20-line counter sales of stock-tracked products, some made
// of ingredients, with a promotion, for a customer. Timed three ways in the
// same run: the create with every listener of the event bus, the create
// with no listener, and hand-written prepared statements that read the same
// products, shop and customer and write the same order, line and payment
// rows. Prints the medians and the ratios to the hand-written side.
//
//   sell_order_create_bench [products=20000] [rounds=25]
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "hand_records.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/sell_order/sell_create.hpp"
#include "modules/sell_order/sell_update.hpp"
#include "store/schema_sync.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::bench;

namespace {

constexpr int kLines = 20;
constexpr double kPromotion = 5000;
const std::string kCustomer = "bench-customer";
const std::string kCash = "cash";

std::string product_id(int i) { return "product-" + std::to_string(i); }
// Every fifth product is made of the two products after it.
bool has_ingredients(int i) { return i % 5 == 0; }

Json product_record(const Session& session, int i, int products) {
  Json row = plain_product_row(session.shopId, product_id(i), i, "c-" + std::to_string(i), 1000 + i % 50, 1000000);
  row["price"] = 5000;
  row["properties"] = Json::array();
  row["images"] = {"a.jpg"};
  row["categories"] = {"cat-" + std::to_string(i % 20)};
  if (has_ingredients(i)) {
    const std::string a = product_id((i + 1) % products), b = product_id((i + 2) % products);
    row["type"] = 2;
    row["ingredientIds"] = {a, b};
    row["ingredientQuantities"] = {{a, 2}, {b, 0.5}};
  }
  return row;
}

void build_shop(DbConn& conn, const Session& session, int products) {
  auto tx = check(Transaction::begin(conn), "begin");
  const Json campaign = {
      {"campId", "camp-1"},  {"campType", "promotion"},     {"active", true}, {"status", true},
      {"discountType", "$"}, {"discountValue", kPromotion}, {"noUsed", 0},    {"promotionSetting", {{"maxUse", 0}}}};
  check(insert_row(conn, "Shops",
                   {{"shopId", session.shopId},
                    {"shopName", "Bench"},
                    {"currency", "VND"},
                    {"marketingCamps", {campaign}},
                    {"typesOfMoney", {{{"id", kCash}, {"label", "Tiền mặt"}}}}}),
        "shop");
  check(insert_row(
            conn, "Contacts",
            {{"contactId", session.shopId}, {"shopId", session.shopId}, {"fullName", "Khách lẻ"}, {"active", true}}),
        "walk-in");
  check(insert_row(conn, "Contacts",
                   {{"contactId", kCustomer},
                    {"shopId", session.shopId},
                    {"fullName", "Khách quen"},
                    {"phone", "0912345678"},
                    {"active", true}}),
        "customer");
  for (int i = 0; i < products; ++i)
    check(insert_row(conn, "Products", product_record(session, i, products)), "product");
  check(tx.commit(), "commit shop");
}

// A counter sale of kLines products spread over the catalogue, paid in full,
// with the promotion taken off.
Json create_body(int round, int products) {
  Json lines = Json::array();
  double total = 0;
  for (int i = 0; i < kLines; ++i) {
    const double quantity = 1 + i % 3;
    const double price = 5000 + 100 * i;
    total += quantity * price;
    lines.push_back({{"productId", product_id((round * 7919 + i * 997) % products)},
                     {"quantity", quantity},
                     {"price", price},
                     {"priceReal", price},
                     {"productAmount", quantity * price}});
  }
  return {{"enableWholeSalePrice", false},
          {"enableDelivery", false},
          {"contactId", kCustomer},
          {"discountType", "$"},
          {"discountValue", 0},
          {"promotionId", "camp-1"},
          {"moneyPromotion", kPromotion},
          {"moneyDiscount", 0},
          {"productAmount", total},
          {"netAmount", total - kPromotion},
          {"time", "2025-01-01T08:00:00.000Z"},
          {"transportFee", 0},
          {"moneyPay", total - kPromotion},
          {"moneyFromCustomer", total - kPromotion},
          {"typeOfMoneyId", kCash},
          {"note", "Bán tại quầy"},
          {"SellLines", lines}};
}

// The reads the create makes, by hand: the lines' products and their
// ingredients (main rows), the customer and the shop.
struct HandReads {
  Stmt products, contact, shop;
  explicit HandReads(DbConn& conn) {
    std::string marks;
    for (int i = 0; i < kLines * 3; ++i) marks += i ? ",?" : "?";
    products = check(conn.prepare_uncached("SELECT * FROM \"Products\" WHERE \"shopId\" = ? AND \"active\" = 1 AND "
                                           "\"productId\" IN (" +
                                           marks + ")"),
                     "prepare products");
    contact = check(conn.prepare_uncached("SELECT * FROM \"Contacts\" WHERE \"contactId\" = ? AND \"shopId\" = ?"),
                    "prepare contact");
    shop = check(conn.prepare_uncached("SELECT * FROM \"Shops\" WHERE \"shopId\" = ?"), "prepare shop");
  }
  void read(const Session& session, const Json& body, int products_count) {
    std::vector<SqlValue> ids{session.shopId};
    for (const Json& line : body["SellLines"]) {
      const std::string id = line["productId"];
      ids.emplace_back(id);
      const int i = std::stoi(id.substr(8));
      ids.emplace_back(product_id((i + 1) % products_count));
      ids.emplace_back(product_id((i + 2) % products_count));
    }
    products.bind_all(ids);
    while (check(products.step(), "products")) {
    }
    sqlite3_reset(products.raw());
    contact.bind(1, kCustomer).bind(2, session.shopId);
    while (check(contact.step(), "contact")) {
    }
    sqlite3_reset(contact.raw());
    shop.bind(1, session.shopId);
    while (check(shop.step(), "shop")) {
    }
    sqlite3_reset(shop.raw());
  }
};

Json create_order(DbConn& conn, const Session& session, Json raw, std::span<const EventListener> listeners) {
  auto request = check(read_create_sell_order_request(raw), "create body");
  OrderResult result = create_sell_order(conn, session, request, listeners);
  if (!result) die("create: " + result.error().text());
  if (!std::holds_alternative<Json>(*result)) die("create: out of stock");
  return std::get<Json>(*result)["order"];
}

// The edit of a stored sale (its note changed), through the route's
// operation without listeners.
void update_order(DbConn& conn, const Session& session, const Json& body, const std::string& order_id) {
  Json raw = body;
  raw["orderId"] = order_id;
  raw["note"] = "Bán tại quầy, đã sửa";
  auto request = check(read_sell_order_update(raw), "update body");
  OrderResult result = update_sell_order_with({}, conn, session, request);
  if (!result) die("update: " + result.error().text());
}

// The same edit by hand: the order, its lines and payments read, the lines
// deleted and written again, the order row updated.
struct HandUpdate {
  Stmt order, lines, pays, drop_lines, set_order;
  explicit HandUpdate(DbConn& conn) {
    order = check(conn.prepare_uncached("SELECT * FROM \"SellOrders\" WHERE \"orderId\" = ? AND \"shopId\" = ?"),
                  "prepare order");
    lines = check(conn.prepare_uncached("SELECT * FROM \"SellLines\" WHERE \"orderId\" = ?"), "prepare lines");
    pays = check(conn.prepare_uncached("SELECT * FROM \"OrderPays\" WHERE \"orderId\" = ?"), "prepare pays");
    drop_lines = check(conn.prepare_uncached("DELETE FROM \"SellLines\" WHERE \"orderId\" = ?"), "prepare drop");
    set_order = check(conn.prepare_uncached("UPDATE \"SellOrders\" SET \"note\" = ?, \"textSearch\" = ?, "
                                            "\"updatedAt\" = ? WHERE \"orderId\" = ?"),
                      "prepare set");
  }
  static void drain(Stmt& st, const char* what) {
    while (check(st.step(), what)) {
    }
    sqlite3_reset(st.raw());
  }
  void run(const Session& session, const std::string& id, const Json& stored_lines, HandRecords& hand_lines,
           const std::string& copy) {
    order.bind(1, id).bind(2, session.shopId);
    drain(order, "order");
    lines.bind(1, id);
    drain(lines, "lines");
    pays.bind(1, id);
    drain(pays, "pays");
    drop_lines.bind(1, id);
    drain(drop_lines, "drop lines");
    for (std::size_t i = 0; i < stored_lines.size(); ++i)
      hand_lines.insert(stored_lines[i], copy + "-" + std::to_string(i));
    set_order.bind(1, "Bán tại quầy, đã sửa")
        .bind(2, "ban tai quay da sua")
        .bind(3, "2025-01-01T09:00:00.000Z")
        .bind(4, id);
    drain(set_order, "set order");
  }
};

void report(const char* what, const std::vector<double>& times) {
  std::printf("%-58s median %8.2f ms\n", what, median_of(times));
}

}  // namespace

int main(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int products = args.number(0, 20000);
  const int rounds = args.number(1, 25);
  BenchDir dir("sell-order-create-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const Session session{"bench-shop", "bench-owner"};
  const auto start = Clock::now();
  build_shop(conn, session, products);
  std::printf("%d products (every fifth made of two others), %d-line sales, %s: built in %.0f ms\n", products, kLines,
              args.settings_label(), ms_since(start));
  std::printf("listeners of the full create:");
  for (const EventListener& l : LISTENERS) std::printf(" %.*s", int(l.module.size()), l.module.data());
  std::printf("\n");

  HandReads reads(conn);
  HandRecords hand_orders(conn, "SellOrders"), hand_lines(conn, "SellLines"), hand_pays(conn, "OrderPays");
  HandUpdate hand_update(conn);
  std::vector<double> with_listeners, without_listeners, by_hand, updates, updates_by_hand;
  for (int r = 0; r < rounds; ++r) {
    with_listeners.push_back(timed(conn, [&] { create_order(conn, session, create_body(r, products), LISTENERS); }));
    Json order;
    const Json body = create_body(rounds + r, products);
    without_listeners.push_back(timed(conn, [&] { order = create_order(conn, session, body, {}); }));
    const std::string id = order["orderId"];
    auto pays = check(select_rows(conn, "OrderPays", StoreQuery{.filters = {StoreFilter::Eq("orderId", id)}}), "pays");
    by_hand.push_back(timed(conn, [&] {
      const std::string copy = "hand-" + std::to_string(r);
      reads.read(session, body, products);
      for (std::size_t i = 0; i < order["SellLines"].size(); ++i)
        hand_lines.insert(order["SellLines"][i], copy + "-line-" + std::to_string(i));
      for (const Json& pay : pays) hand_pays.insert(pay, copy + "-pay");
      hand_orders.insert(order, copy);
    }));
    updates.push_back(timed(conn, [&] { update_order(conn, session, body, id); }));
    const Json stored_lines = order["SellLines"];
    updates_by_hand.push_back(timed(conn, [&] {
      reads.read(session, body, products);
      hand_update.run(session, id, stored_lines, hand_lines, "upd-" + std::to_string(r));
    }));
  }
  report("create, every listener", with_listeners);
  report("create, no listener", without_listeners);
  report("hand-written reads and inserts of the same rows", by_hand);
  const double hand = median_of(by_hand);
  std::printf("create without listeners / hand-written (medians): %.2f\n", median_of(without_listeners) / hand);
  std::printf("create with every listener / hand-written (medians): %.2f\n", median_of(with_listeners) / hand);
  report("update of one sale (note), no listener", updates);
  report("hand-written reads, lines rewritten, row updated", updates_by_hand);
  std::printf("update / hand-written (medians): %.2f\n", median_of(updates) / median_of(updates_by_hand));
  return 0;
}

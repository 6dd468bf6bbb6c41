#pragma once
// The counter-sale shop of the sale benchmarks: a catalogue of stock-tracked
// products (every fifth made of the two after it), a "$" promotion, cash,
// the walk-in customer and many regular customers; the body of a counter
// sale; and a history of past sales made by the real create (with every
// listener) and then copied with SQL until the shop holds the asked number
// of orders.
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_common.hpp"
#include "lock/setup.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/sell_order/sell_create.hpp"
#include "schema/model.hpp"
#include "store/planner_stats.hpp"
#include "store/records.hpp"

namespace mirel::bench {

inline constexpr double kSalePromotion = 5000;
inline const std::string kSaleCash = "cash";

inline std::string sale_product_id(int i) { return "product-" + std::to_string(i); }
inline std::string sale_customer_id(int i) { return "customer-" + std::to_string(i); }

struct SaleShop {
  int products = 20000;
  int customers = 2000;
  // The past sales fall on `history_days` days from day `history_first_day`
  // of 2024 (0 is January 1st): a year by default, two days for
  // report_year's packed shop. `history_hours`, when set, is the span in
  // hours instead, from `history_first_hour` of that first day (the packed
  // shape of sale_shop_of_shape).
  int history_first_day = 0;
  int history_days = 365;
  int history_first_hour = 0;
  int history_hours = 0;
};

// The shapes of the sale benchmarks' history: "spread", the sales over the
// year 2024 (about 270 a day), and "packed", the same sales within the last
// 33 hours of the year at the shop's offset (UTC+7), from December 30th
// 08:00 UTC to December 31st 16:59 UTC: some 3,000 an hour, as a shop that
// sells thousands a day holds them, so that a kept sum by day holds
// thousands of sales.
inline constexpr std::string_view kSpreadShape = "spread", kPackedShape = "packed";

// The shop of `products` and `customers` whose history has the shape named
// by the word `shape=NAME` among `words` (spread without one); dies on
// another name.
inline SaleShop sale_shop_of_shape(int products, int customers, const std::vector<std::string>& words) {
  SaleShop shop{.products = products, .customers = customers};
  for (const std::string& w : words) {
    if (!w.starts_with("shape=")) continue;
    const std::string_view name = std::string_view(w).substr(6);
    if (name == kPackedShape) {
      shop.history_first_day = 364;
      shop.history_first_hour = 8;
      shop.history_hours = 33;
    } else if (name != kSpreadShape) {
      die("shape= takes spread or packed: " + w);
    }
  }
  return shop;
}
inline bool packed_shape(const SaleShop& shop) { return shop.history_hours > 0; }

inline Json sale_product_record(const Session& session, int i, int products) {
  Json row = plain_product_row(session.shopId, sale_product_id(i), i, "c-" + std::to_string(i), 1000 + i % 50, 1000000);
  row["price"] = 5000;
  row["properties"] = Json::array();
  row["images"] = {"a.jpg"};
  row["categories"] = {"cat-" + std::to_string(i % 20)};
  if (i % 5 == 0) {
    const std::string a = sale_product_id((i + 1) % products), b = sale_product_id((i + 2) % products);
    row["type"] = 2;
    row["ingredientIds"] = {a, b};
    row["ingredientQuantities"] = {{a, 2}, {b, 0.5}};
  }
  return row;
}

// Fills a set-up shop (its row, owner, walk-in customer and settings as the
// first run makes them) for counter sales: the promotion and cash among its
// campaigns and kinds of money, the regular customers and the catalogue, in
// one transaction.
inline void fill_sale_shop(DbConn& conn, const Session& session, const SaleShop& shop) {
  auto tx = check(Transaction::begin(conn), "begin");
  const Json campaign = {{"campId", "camp-1"},  {"campType", "promotion"},
                         {"active", true},      {"status", true},
                         {"discountType", "$"}, {"discountValue", kSalePromotion},
                         {"noUsed", 0},         {"promotionSetting", {{"maxUse", 0}}}};
  auto row = check(select_row_by_pk(conn, "Shops", session.shopId), "shop");
  if (!row) die("no shop row");
  Json money = (*row)["typesOfMoney"].is_array() ? (*row)["typesOfMoney"] : Json::array();
  money.push_back({{"id", kSaleCash}, {"label", "Tiền mặt"}});
  check(update_rows(conn, "Shops", {{"marketingCamps", {campaign}}, {"typesOfMoney", money}},
                    {StoreFilter::Eq("shopId", session.shopId)}),
        "shop");
  for (int i = 0; i < shop.customers; ++i)
    check(insert_row(conn, "Contacts",
                     {{"contactId", sale_customer_id(i)},
                      {"shopId", session.shopId},
                      {"fullName", "Khách quen " + std::to_string(i)},
                      {"phone", "09" + std::to_string(10000000 + i)},
                      {"active", true}}),
          "customer");
  for (int i = 0; i < shop.products; ++i)
    check(insert_row(conn, "Products", sale_product_record(session, i, shop.products)), "product");
  check(tx.commit(), "commit shop");
}

// A new shop made by the first run's set-up, then filled for counter sales;
// gives the owner's session.
inline Session create_sale_shop(DbConn& conn, const SaleShop& shop) {
  const SetupOutcome made =
      check(create_local_shop(conn, SetupInput{.shopName = "Bench", .pin = "", .businessTypeIds = {}}), "set-up");
  const Session session{made.shopId, made.ownerId};
  fill_sale_shop(conn, session, shop);
  return session;
}

// A counter sale of `lines` products spread over the catalogue, with the
// promotion taken off; paid in full unless `on_credit`.
inline Json sale_body(int round, const SaleShop& shop, const std::string& customer, int lines, bool on_credit,
                      const std::string& time = "2025-01-01T08:00:00.000Z") {
  Json items = Json::array();
  double total = 0;
  for (int i = 0; i < lines; ++i) {
    const double quantity = 1 + i % 3;
    const double price = 5000 + 100 * i;
    total += quantity * price;
    items.push_back({{"productId", sale_product_id(int((static_cast<long long>(round) * 7919 + i * 997) % shop.products))},
                     {"quantity", quantity},
                     {"price", price},
                     {"priceReal", price},
                     {"productAmount", quantity * price}});
  }
  const double net = total - kSalePromotion;
  return {{"enableWholeSalePrice", false},
          {"enableDelivery", false},
          {"contactId", customer},
          {"discountType", "$"},
          {"discountValue", 0},
          {"promotionId", "camp-1"},
          {"moneyPromotion", kSalePromotion},
          {"moneyDiscount", 0},
          {"productAmount", total},
          {"netAmount", net},
          {"time", time},
          {"transportFee", 0},
          {"moneyPay", on_credit ? 0.0 : net},
          {"moneyFromCustomer", on_credit ? 0.0 : net},
          {"typeOfMoneyId", kSaleCash},
          {"note", "Bán tại quầy"},
          {"SellLines", items}};
}

// The create as the route runs it after its body check: the stored order.
inline Json create_sale(DbConn& conn, const Session& session, Json raw, std::span<const EventListener> listeners) {
  auto request = check(read_create_sell_order_request(raw), "create body");
  OrderResult result = create_sell_order(conn, session, request, listeners);
  if (!result) die("create: " + result.error().text());
  if (!std::holds_alternative<Json>(*result)) die("create: out of stock");
  return std::get<Json>(*result)["order"];
}

// The time of the i-th of n past sales, spread over `days` days of 2024 from
// day `first_day` (a year by default), or over `hours` hours from hour
// `first_hour` of that day when `hours` is set, before the benchmark's sales.
inline std::string past_sale_time(int i, int n, int first_day = 0, int days = 365, int first_hour = 0,
                                  int hours = 0) {
  const long span = hours > 0 ? long(hours) * 60 : long(days) * 24 * 60;
  const long minutes = 24L * 60 * first_day + 60L * first_hour + span * i / std::max(n, 1);
  const long day = minutes / (24 * 60), hour = (minutes / 60) % 24, minute = minutes % 60;
  int month = 1;
  long d = day;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  while (month <= 12 && d >= kDays[month - 1]) d -= kDays[month++ - 1];
  char text[96];
  std::snprintf(text, sizeof text, "2024-%02d-%02ldT%02ld:%02ld:00.000Z", std::min(month, 12), d + 1, hour, minute);
  return text;
}

// Grows the shop's history to `orders` sales: `real` sales through the real
// create with every listener (one to five lines, every seventh on credit,
// customers in turn, spread over the past year), then every row they added
// copied with SQL until the count is reached. A copy's keys (the row keys of
// the tables that grew, and every column or leaf value naming one of them)
// get a suffix, so the copies are whole sales of their own: their lines,
// payments, vouchers, books and leaves point at each other as the originals
// do, at the same customers and products. Gives the number of orders made.
inline int grow_sale_history(DbConn& conn, const Session& session, const SaleShop& shop, int orders, int real) {
  real = std::min(real, orders);
  if (real <= 0) return 0;
  const auto started = Clock::now();
  // The last row of every model table before the real sales.
  std::vector<std::pair<const Model*, std::int64_t>> before;
  for (const auto& [table, model] : MODELS())
    before.emplace_back(
        &model, check(conn.query_int("SELECT ifnull(max(rowid), 0) FROM " + quote_identifier(model.table)), "last row")
                    .value_or(0));
  for (int i = 0; i < real;) {
    auto tx = check(Transaction::begin(conn), "begin history");
    for (int batch = 0; batch < 100 && i < real; ++batch, ++i) {
      const std::string customer = i % 4 == 0 ? session.shopId : sale_customer_id(i % shop.customers);
      const std::string time = past_sale_time(i, real, shop.history_first_day, shop.history_days,
                                              shop.history_first_hour, shop.history_hours);
      create_sale(conn, session, sale_body(100000 + i, shop, customer, 1 + i % 5, i % 7 == 3, time), LISTENERS);
    }
    check(tx.commit(), "commit history");
  }
  const int copies = orders / real - 1;
  std::printf("  %d sales by the real create in %.0f ms\n", real, ms_since(started));
  if (copies <= 0) return real;

  const auto planning = Clock::now();
  auto tx = check(Transaction::begin(conn), "begin copies");
  check(conn.exec("CREATE TEMP TABLE IF NOT EXISTS history_keys (k TEXT PRIMARY KEY);"
                  "CREATE TEMP TABLE IF NOT EXISTS history_tables (t TEXT PRIMARY KEY);"
                  "DELETE FROM history_keys; DELETE FROM history_tables;"),
        "history tables");
  struct Grown {
    const Model* model;
    std::int64_t from, to;
  };
  std::vector<Grown> grown;
  for (const auto& [model, last] : before) {
    const std::string table = quote_identifier(model->table);
    const std::int64_t now =
        check(conn.query_int("SELECT ifnull(max(rowid), 0) FROM " + table), "last row").value_or(0);
    if (now <= last || model->row_key() == nullptr || model->key_field_indexes.size() != 1) continue;
    grown.push_back({model, last, now});
    check(conn.query_int("INSERT INTO history_tables VALUES (?) RETURNING 1", {model->table}), "table");
    check(conn.exec("INSERT OR IGNORE INTO history_keys SELECT " + quote_identifier(model->row_key()->name) + " FROM " +
                    table + " WHERE rowid > " + std::to_string(last) + " AND rowid <= " + std::to_string(now)),
          "keys");
  }
  std::unordered_set<std::string> keys;
  {
    Stmt st = check(conn.prepare_uncached("SELECT k FROM history_keys"), "keys");
    while (check(st.step(), "key")) keys.emplace(st.text_view(0));
  }
  // The columns of a table, each written as itself or, when some copied row
  // names a key in it, with the copy's suffix on such values.
  auto copy_sql = [&](const std::string& table, const std::string& where, const std::vector<std::string>& skip) {
    Stmt rows = check(conn.prepare_uncached("SELECT * FROM " + quote_identifier(table) + " WHERE " + where), "rows");
    std::vector<bool> names_keys;
    while (check(rows.step(), "row")) {
      names_keys.resize(std::size_t(rows.column_count()));
      for (int c = 0; c < rows.column_count(); ++c)
        if (!names_keys[c] && rows.column_type(c) == SQLITE_TEXT && keys.contains(std::string(rows.text_view(c))))
          names_keys[c] = true;
    }
    std::string names, values;
    for (int c = 0; c < rows.column_count(); ++c) {
      const std::string column = rows.column_name(c);
      if (std::find(skip.begin(), skip.end(), column) != skip.end()) continue;
      const std::string q = quote_identifier(column);
      names += (names.empty() ? "" : ",") + q;
      values += (values.empty() ? "" : ",") +
                (std::size_t(c) < names_keys.size() && names_keys[c]
                     ? "CASE WHEN " + q + " IN (SELECT k FROM history_keys) THEN " + q + " || ?1 ELSE " + q + " END"
                     : q);
    }
    return "INSERT INTO " + quote_identifier(table) + " (" + names + ") SELECT " + values + " FROM " +
           quote_identifier(table) + " WHERE " + where;
  };
  std::vector<std::string> statements;
  for (const Grown& g : grown) {
    const bool auto_key = g.model->row_key()->auto_increment;
    statements.push_back(
        copy_sql(g.model->table, "rowid > " + std::to_string(g.from) + " AND rowid <= " + std::to_string(g.to),
                 auto_key ? std::vector<std::string>{g.model->row_key()->name} : std::vector<std::string>{}));
    for (std::size_t index : g.model->json_field_indexes) {
      const Field& f = g.model->fields[index];
      if (f.has_side_table()) statements.push_back(copy_sql(f.side_table, "_id IN (SELECT k FROM history_keys)", {}));
    }
  }
  statements.push_back(
      copy_sql("Attrs", "tbl IN (SELECT t FROM history_tables) AND id IN (SELECT k FROM history_keys)", {}));
  // Copies are made from the originals only: each statement is prepared
  // before any copy exists (its WHERE names the original rows and keys).
  std::printf("  copy statements planned in %.0f ms\n", ms_since(planning));
  std::vector<Stmt> prepared;
  for (const std::string& sql : statements) prepared.push_back(check(conn.prepare_uncached(sql), "copy"));
  const auto copying = Clock::now();
  for (int c = 1; c <= copies; ++c) {
    const std::string suffix = "~" + std::to_string(c);
    for (Stmt& st : prepared) {
      if (sqlite3_bind_parameter_count(st.raw()) > 0) st.bind(1, suffix);
      while (check(st.step(), "copy rows")) {
      }
      sqlite3_reset(st.raw());
    }
  }
  prepared.clear();
  check(tx.commit(), "commit copies");
  std::printf("  %d copies of them in %.0f ms\n", copies, ms_since(copying));
  return real * (copies + 1);
}

// What a server that has run a while has: planner statistics of the grown
// shop (the server refreshes them after start and every hour).
inline void refresh_bench_statistics(DbConn& conn) { check(refresh_planner_statistics_after_open(conn), "analyze"); }

}  // namespace mirel::bench

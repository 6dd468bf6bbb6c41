// GET /rentOrder/inventoryByDate for one product that 5,000 rent lines
// name, across every status (booked, out, returned lately and long ago,
// awaiting confirmation, rejected, cancelled), in a shop with a catalogue
// of products (the record benchmark's rows) and as many rentals and sales
// of other products; on one connection opened as the server opens its store
// (memory security on unless --no-memory-security, labelled). Measured
// against hand-written statements on the same connection that read the same
// rows (one join of the rentals, their lines of the product and their
// return times, and the product's stock) and build the same answer. Prints
// the medians, the ratio and the query plans of both sides' statements.
//
//   rent_availability_bench [lines=5000] [products=2000] [rounds=30] [trace] [--no-memory-security]
// (trace: the time SQLite spends in each of the route's statements)
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/rent_order/rent_availability.hpp"
#include "products_by_hand.hpp"
#include "store/planner_stats.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace rent_availability_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

const Session kRentShop{"bench-shop", "bench-owner"};
constexpr std::int64_t kHour = 3'600'000;
// The start of the shop's local day of `millis` (UTC+7).
std::int64_t local_day_start(std::int64_t millis) {
  return (millis + kLocalOffsetMillis) / kDayMillis * kDayMillis - kLocalOffsetMillis;
}
// Noon (UTC+7) of the day the benchmark runs: the rentals are placed around
// it, and the route reads the same day from the server's clock.
const std::int64_t kNow = local_day_start(get_now_millis()) + 12 * kHour;
// Statuses in turn: 5 twice (back yesterday, back long ago).
constexpr int kStatuses[] = {2, 4, 5, 5, 1, 3, 6, 2, 4};

std::string at(std::int64_t millis) { return *format_time_millis(millis); }

// What a rental keeps of its money: a deposit and a pickup payment.
Json rent_extra_info(std::int64_t out) {
  auto pay = [&](const char* id, double money, std::int64_t when) {
    return Json{{"paymentId", id},
                {"moneyPay", money},
                {"typeOfMoneyId", "cash"},
                {"time", at(when)},
                {"employeeId", kRentShop.ownerId},
                {"cashBookId", std::string(id) + "-cb"}};
  };
  return {{"depositHoldDate", 100000},
          {"moneyCreate", 100000},
          {"depositHoldDatePays", {pay("p1", 100000, out - 48 * kHour)}},
          {"moneyPickup", 400000},
          {"pickupPays", {pay("p2", 400000, out)}},
          {"depositWarrant", 0},
          {"mapTypeOfMoney", {{"moneyCreate", "cash"}, {"moneyPickup", "cash"}}},
          {"cashback", 0},
          {"arrayCashback", Json::array()},
          {"rentDays", 3},
          {"internalNote", "Khách quen"}};
}

// Rental i of the product (statuses in turn, times spread over months), and
// as many rentals of other products and sales.
void build_shop(DbConn& conn, int lines, int products, std::string& rented) {
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row(conn, "Shops", {{"shopId", kRentShop.shopId}, {"shopName", "Cửa hàng"}}), "shop");
  std::vector<std::string> others;
  for (int i = 0; i < products; ++i) {
    Json row = product_record(make_product(i));
    row["shopId"] = kRentShop.shopId;
    row["active"] = true;
    row["noInventory"] = 20;
    others.push_back(check(insert_row(conn, "Products", row), "product")["productId"]);
  }
  rented = others.front();
  for (int i = 0; i < 2 * lines; ++i) {
    const bool ours = i % 2 == 0;
    const int status = kStatuses[(i / 2) % std::size(kStatuses)];
    const std::int64_t out = kNow - (i % 2000) * 6 * kHour;
    // Back yesterday afternoon (UTC+7), or weeks ago.
    const std::int64_t back =
        (i / 2) % std::size(kStatuses) == 3 ? kNow - 20 * kHour : kNow - (40 * 24 + i % 500) * kHour;
    const std::string product = ours ? rented : others[1 + i % (products - 1)];
    Json order = {{"shopId", kRentShop.shopId},
                  {"contactId", kRentShop.shopId},
                  {"kindOfOrder", i % 10 == 9 ? 1 : 3},
                  {"statusOfOrder", status},
                  {"orderType", 3},
                  {"orderCode", "CT-BENCHX"},
                  {"time", at(out - 48 * kHour)},
                  {"deliveringTime", at(out)},
                  {"appointmentTime", at(out + 72 * kHour)},
                  {"changeStatusTime", at(status == 5 ? back : out)},
                  {"trackingTime", {{"2", at(out - 48 * kHour)}, {"4", at(out)}, {"5", at(back)}}},
                  {"productIds", {product}},
                  {"netAmount", 500000},
                  {"metaInfo",
                   {{"metaProducts", {{product, {{"quantity", 1 + i % 3}, {"text", "Váy cưới - Đỏ - Cái"}}}}},
                    {"statusActors", {{"2", kRentShop.ownerId}, {"4", kRentShop.ownerId}}}}},
                  {"extraInfo", rent_extra_info(out)}};
    const std::string id = check(insert_row(conn, "SellOrders", order), "order")["orderId"];
    check(insert_row(conn, "SellLines",
                     {{"shopId", kRentShop.shopId},
                      {"orderId", id},
                      {"productId", product},
                      {"quantity", 1 + i % 3},
                      {"price", 100000},
                      {"kindOfOrder", 3},
                      {"orderStatus", status},
                      {"time", at(out)}}),
          "line");
  }
  check(tx.commit(), "commit");
  check(refresh_planner_statistics(conn), "statistics");
}

// ---- the hand-written side ----

constexpr const char* kHandSql =
    "SELECT l.\"quantity\", o.\"statusOfOrder\", o.\"time\", o.\"deliveringTime\", o.\"createdAt\", "
    "o.\"changeStatusTime\", o.\"appointmentTime\", "
    "(SELECT \"value\" FROM \"Attrs\" WHERE \"tbl\" = 'SellOrders' AND \"id\" = o.\"orderId\" "
    "AND \"col\" = 'trackingTime' AND \"path\" = '4'), "
    "(SELECT \"value\" FROM \"Attrs\" WHERE \"tbl\" = 'SellOrders' AND \"id\" = o.\"orderId\" "
    "AND \"col\" = 'trackingTime' AND \"path\" = '5') "
    "FROM \"SellOrders\" o JOIN \"SellLines\" l ON l.\"orderId\" = o.\"orderId\" "
    "WHERE o.\"shopId\" = ?1 AND o.\"kindOfOrder\" = 3 "
    "AND EXISTS (SELECT 1 FROM \"SellOrders_productIds\" p WHERE p.\"_id\" = o.\"orderId\" AND p.\"value\" = ?2) "
    "AND (o.\"statusOfOrder\" IN (4, 2) OR (o.\"statusOfOrder\" = 5 AND o.\"changeStatusTime\" >= ?3)) "
    "AND l.\"shopId\" = ?1 AND l.\"productId\" = ?2";
constexpr const char* kHandProductSql =
    "SELECT \"noInventory\" FROM \"Products\" WHERE \"active\" = 1 AND \"productId\" = ?";

class HandAvailability {
 public:
  explicit HandAvailability(DbConn& conn)
      : lines_(check(conn.prepare_uncached(kHandSql), "prepare")),
        product_(check(conn.prepare_uncached(kHandProductSql), "prepare")) {}

  // The answer of the route with its defaults: a day's wait, no order left out.
  Json answer(const std::string& product) {
    const std::string cutoff = at(local_day_start(kNow) - kDayMillis);
    lines_.bind(1, kRentShop.shopId).bind(2, product).bind(3, cutoff);
    std::vector<std::pair<std::optional<std::int64_t>, Json>> periods;
    double out = 0;
    auto value = [&](int i) { return lines_.is_null(i) ? Json() : Json(lines_.text(i)); };
    while (check(lines_.step(), "lines")) {
      const double quantity = lines_.real(0);
      Json time, back;
      switch (lines_.int64(1)) {
        case 2:
          time = value(lines_.is_null(3) ? (lines_.is_null(2) ? 4 : 2) : 3);
          back = value(6);
          break;
        case 4: {
          time = value(5);
          const auto due = lines_.is_null(6) ? std::nullopt : parse_time_text_millis(lines_.text_view(6));
          if (due && (*due + kLocalOffsetMillis) / kDayMillis >= (kNow + kLocalOffsetMillis) / kDayMillis)
            back = value(6);
          out += quantity;
          break;
        }
        default:
          time = value(7);
          back = value(8);
      }
      auto millis = time.is_string() ? parse_time_text_millis(time.get_ref<const std::string&>()) : std::nullopt;
      periods.emplace_back(millis, Json{{"quantity", make_json_number(quantity)},
                                        {"time", std::move(time)},
                                        {"appointmentTime", std::move(back)}});
    }
    check(lines_.run(), "reset");
    std::stable_sort(periods.begin(), periods.end(),
                     [](const auto& a, const auto& b) { return a.first && (!b.first || *a.first < *b.first); });
    product_.bind(1, product);
    if (!check(product_.step(), "product")) die("no product");
    const double stock = product_.real(0);
    check(product_.run(), "reset");
    Json taken = Json::array();
    for (auto& [millis, period] : periods) taken.push_back(std::move(period));
    return {{"results", Json::array()}, {"lines", std::move(taken)}, {"noInventory", make_json_number(out + stock)}};
  }

 private:
  Stmt lines_, product_;
};

// ---- plans ----

void print_plan(DbConn& conn, const std::string& sql, const std::vector<SqlValue>& params = {}) {
  auto stmt = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
  stmt.bind_all(params);
  std::printf("  %s\n", sql.substr(0, 160).c_str());
  while (check(stmt.step(), "plan step")) std::printf("    %s\n", stmt.text(3).c_str());
}

// The route's statements as it runs them (bound values written in), each once.
struct StatementCapture {
  std::set<std::string> seen;
  std::vector<std::string> sql;
  static int callback(unsigned, void* self, void* stmt, void*) {
    char* text = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    if (!text) return 0;
    auto* capture = static_cast<StatementCapture*>(self);
    const std::string key = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (capture->seen.insert(key).second) capture->sql.emplace_back(text);
    sqlite3_free(text);
    return 0;
  }
};

void print_plans(DbConn& conn, const RentAvailabilityRequest& request) {
  StatementCapture capture;
  sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_PROFILE, &StatementCapture::callback, &capture);
  check(rent_inventory_by_date(conn, kRentShop, request), "route");
  sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);
  std::printf("query plans of the route:\n");
  for (const std::string& sql : capture.sql) print_plan(conn, sql);
  std::printf("query plans of the hand-written statements:\n");
  print_plan(conn, kHandSql, {kRentShop.shopId, request.product_id, at(local_day_start(kNow) - kDayMillis)});
  print_plan(conn, kHandProductSql, {request.product_id});
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int lines = std::max(args.number(0, 5000), 1);
  const int products = std::max(args.number(1, 2000), 2);
  const int rounds = std::max(args.number(2, 30), 1);
  BenchDir dir("rent-availability-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  std::printf("%s\n", args.settings_label());
  std::string rented;
  const double built = seconds_of([&] { build_shop(conn, lines, products, rented); });
  std::printf("%d products, %d rent lines of the product and as many of others: built in %.1f s\n", products, lines,
              built);

  const RentAvailabilityRequest request{rented, Json::object()};
  HandAvailability hand(conn);
  const Json route_answer = check(rent_inventory_by_date(conn, kRentShop, request), "route");
  if (route_answer != hand.answer(rented)) die("the hand-written answer differs from the route's");
  std::printf("answer: %zu lines, noInventory %s\n", route_answer["lines"].size(),
              route_answer["noInventory"].dump().c_str());
  print_plans(conn, request);

  if (args.has_word("trace")) {
    StatementProfile profile;
    profile.attach(conn);
    for (int r = 0; r < rounds; ++r) check(rent_inventory_by_date(conn, kRentShop, request), "route");
    StatementProfile::detach(conn);
    std::printf("the route's statements over %d rounds:\n", rounds);
    profile.print();
  }
  const auto [route_ms, hand_ms] = alternating_medians(
      rounds, [&] { return check(rent_inventory_by_date(conn, kRentShop, request), "route").dump(); },
      [&] { return hand.answer(rented).dump(); });
  std::printf("%-58s route %8.2f ms  hand %8.2f ms  ratio %5.2f\n",
              ("GET /rentOrder/inventoryByDate, " + std::to_string(lines) + " lines").c_str(), route_ms, hand_ms,
              route_ms / hand_ms);
  return 0;
}

}  // namespace rent_availability_bench

MIREL_BENCH(rent_availability,
            "[lines] [products] [rounds]: GET /rentOrder/inventoryByDate for a product of 5,000 rent lines across "
            "statuses against hand-written statements building the same answer, with the query plans of both.",
            rent_availability_bench::run)

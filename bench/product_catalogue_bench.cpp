// The product catalogue against a shop of many products: creating and
// updating one group of 150 units, creating small groups (one name lookup
// and the SKU checks each) and a refused duplicate name, with the full
// schema on a database opened as the server opens its store
// (bench_common.hpp). Prints the time of each step and the query plans of
// the catalogue's lookups.
//
//   product_catalogue_bench [products=20000] [rounds=3] [--no-memory-security]
//
// With MIREL_BENCH_TRACE set, also prints the time SQLite spent per statement
// in the creates of one-unit groups.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "base/session.hpp"
#include "bench_registry.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/product/group_writes.hpp"
#include "modules/product/group_body.hpp"
#include "modules/product/name_key.hpp"
#include "modules/product/product_table.hpp"
#include "modules/product/sku.hpp"
#include "schema/model.hpp"
#include "store/schema_sync.hpp"
#include "store/records.hpp"

namespace product_catalogue_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// The bench measures the catalogue itself; the listeners belong to other
// modules and are left out.
const EventListener kNoListeners[] = {
    {"product", [](DbConn&, const Session&, std::string_view, const Json&) -> Status { return {}; }}};

// Builds one sellable unit whose price grows with its ratio: ratio 1 costs 10000 and ratio 10
// costs 100000, while cost and stock stay the same for every unit. A null `sku` leaves the code to
// be generated by the create.
Json make_unit(int unit_id, int ratio, Json sku) {
  return {{"unitId", unit_id},
          {"unitBase", "Cái"},
          {"price", 10000 * ratio},
          {"pricePromotion", nullptr},
          {"priceWholesale", nullptr},
          {"unit", "Đơn vị " + std::to_string(unit_id)},
          {"ratioToBaseUnit", ratio},
          {"barCode", nullptr},
          {"skuCode", std::move(sku)},
          {"valueWarningInventory", 0},
          {"noStoreNotSale", 0},
          {"type", 1},
          {"isTopping", false},
          {"toppingIds", Json::array()},
          {"ingredientIds", Json::array()},
          {"ingredientQuantities", Json::object()},
          {"priceCost", 5000},
          {"enableInventory", true},
          {"noInventory", 1200}};
}

// 15 classifies of 10 units: 150 rows. Every third unit types its own code
// (made from `code`), the others get generated ones.
Json make_large_group(const std::string& name, const std::string& code) {
  Json body = {{"productName", name},    {"images", {"a.jpg"}}, {"categories", Json::array()},
               {"description", nullptr}, {"publicOnWeb", true}, {"productClassifies", Json::array()}};
  for (int c = 0; c < 15; ++c) {
    Json units = Json::array();
    for (int u = 0; u < 10; ++u) {
      // Units 0, 3, 6 and 9 carry a typed code, so 60 of the 150 rows do. With code "LG0",
      // classify 2 and unit 3 this gives "LG0-2-3". A default Json is null.
      Json sku = (u % 3 == 0) ? Json(code + "-" + std::to_string(c) + "-" + std::to_string(u)) : Json();
      // The ratio is u + 1, so unit 0 is the one with ratio 1 and no unit gets a ratio of zero.
      units.push_back(make_unit(u, u + 1, std::move(sku)));
    }
    body["productClassifies"].push_back(
        {{"properties", {{{"key", "Mẫu"}, {"value", "Mẫu " + std::to_string(c)}}}}, {"productUnits", units}});
  }
  return body;
}

// Inserts the rows straight into the table instead of through create_product_group, so every
// derived column has to be filled here. The slug and its checksum come from the product module's
// own functions, which is what lets a later create find the name as taken.
void build_catalogue(DbConn& conn, const std::string& shop_id, int products) {
  // One transaction spans all the inserts, so the whole catalogue costs a single commit instead of
  // one per row.
  auto tx = check(Transaction::begin(conn), "begin");
  for (int i = 0; i < products; ++i) {
    const std::string name = "Sản phẩm mẫu số " + std::to_string(i);
    const std::string slug = product_name_slug(name);
    char sku[16];
    // Codes start at 1 while names and groups start at 0: the product named "... 76" holds
    // SP00077. %05d pads but never cuts, so product 100000 gets six digits, and the widest int
    // still fits the 16 bytes.
    std::snprintf(sku, sizeof sku, "SP%05d", i + 1);
    Json row = {{"shopId", shop_id},
                {"groupId", "group-" + std::to_string(i)},
                {"classifyId", "classify-" + std::to_string(i)},
                {"productName", name},
                {"slug", slug},
                {"crcSlug", slug_checksum(slug)},
                {"skuCode", sku},
                {"textSearch", slug},
                {"unitId", 0},
                {"orderInGroup", 1},
                {"priceCost", 1000 + i % 100},
                {"categories", {"cat-" + std::to_string(i % 20)}},
                {"units", {{{"id", 0}, {"label", "Cái"}, {"ratio", 1}}}}};
    // i is a multiple of 10 here, so i % 50 yields only 0, 10, 20, 30 and 40: five ingredient ids
    // are shared by a tenth of the products. For i = 70 the id is group-ingredient-20.
    if (i % 10 == 0) row["ingredientIds"] = {"group-ingredient-" + std::to_string(i % 50)};
    if (i % 7 == 0) row["toppingIds"] = {"topping-" + std::to_string(i % 30)};
    check(insert_row(conn, "Products", row), "insert catalogue row");
  }
  check(tx.commit(), "commit catalogue");
}

// The body of an update that names every row of the group.
Json update_body_of(DbConn& conn, const std::string& shop_id, const std::string& group_id, Json body) {
  // The rows are read by orderInGroup because the loops below pair them with the body's units
  // purely by position. The group must already be stored with one row per unit of the body.
  auto rows = check(
      select_products_with_columns(
          conn,
          {StoreFilter::Eq("active", true), StoreFilter::Eq("groupId", group_id), StoreFilter::Eq("shopId", shop_id)},
          std::vector<FieldName>{"productId", "classifyId", "skuCode"}, {{"orderInGroup", false}}),
      "read group");
  body["groupId"] = group_id;
  // A single index runs on across all classifies: with ten units each, unit 4 of classify 3 meets
  // row 34.
  std::size_t next = 0;
  for (Json& classify : body["productClassifies"]) {
    // Read before the inner loop advances `next`, so this is the first row of the classify, whose
    // id its other rows share.
    classify["classifyId"] = rows.at(next)["classifyId"];
    for (Json& unit : classify["productUnits"]) {
      const Json& row = rows.at(next++);
      unit["productId"] = row["productId"];
      // Generated codes are copied back as well, so the update names the code each row already
      // holds instead of sending null for it.
      unit["skuCode"] = row["skuCode"];
      unit["price"] = unit["price"].get<double>() + 500;
    }
    classify["productUnits"][0]["priceCost"] = 6000;  // every unit's cost changes and propagates
  }
  return body;
}


// SQLite only describes the statement and does not run it, so the bound values need not match
// stored rows. The plan is prepared outside the statement cache.
void print_plan(DbConn& conn, const char* what, const std::string& sql, const std::vector<SqlValue>& params) {
  auto stmt = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
  stmt.bind_all(params);
  // Column 3 of an EXPLAIN QUERY PLAN row is the readable detail; the columns before it are
  // numeric.
  std::printf("  %s:\n", what);
  while (check(stmt.step(), "plan step")) std::printf("    %s\n", stmt.text(3).c_str());
}

// Collects the times of all rounds, in milliseconds. A round adds 20 entries to create_small and
// one to each other list, so three rounds give 60 and 3.
struct Timings {
  std::vector<double> create_large, update_large, create_small, refuse_name;
  std::unique_ptr<StatementProfile> profile;  // of the one-unit groups, with MIREL_BENCH_TRACE
};

// One create of a 150-unit group, its update, 20 creates of a one-unit group
// and one refused taken name.
void run_round(DbConn& conn, const Session& session, int round, Timings& t) {
  // The round number goes into names and typed codes, because a repeated name would be refused in
  // the second round.
  const std::string name = "Nhóm lớn " + std::to_string(round);
  Json body = make_large_group(name, "LG" + std::to_string(round));
  // Bodies are checked outside the timed calls throughout the round, so the figures cover the
  // catalogue operation and not the validation.
  check(validate_product_group_body(body, false), "check large group");
  std::string group_id;
  t.create_large.push_back(timed(conn, [&]() -> Status {
    auto reply = create_product_group(conn, session, body, kNoListeners);
    if (!reply) return std::unexpected(reply.error());
    group_id = (*reply)["rootProduct"]["groupId"];
    return {};
  }));

  // Has to follow the create, which supplies group_id and the stored rows. Reading those rows back
  // is not part of the update's time.
  Json update = update_body_of(conn, session.shopId, group_id, body);
  // The new name makes the update a rename too, on top of the changed prices and costs.
  update["productName"] = name + " (mới)";
  check(validate_product_group_body(update, true), "check update");
  t.update_large.push_back(timed(conn, [&]() -> Status {
    auto reply = update_product_group(conn, session, update, kNoListeners);
    return reply ? Status{} : Status(std::unexpected(reply.error()));
  }));

  StatementProfile* profile = t.profile.get();
  // Attached only around the small creates, so the statements of the 150-unit create and update
  // stay out of the profile.
  if (profile) profile->attach(conn);
  for (int i = 0; i < 20; ++i) {
    Json small = make_large_group("Nhỏ " + std::to_string(round) + "-" + std::to_string(i), "");
    // Cuts the large body down to its first classify, whose units are then replaced by a single
    // one without a code. The empty code passed above therefore reaches no stored SKU.
    small["productClassifies"] = Json::array({small["productClassifies"][0]});
    small["productClassifies"][0]["productUnits"] = Json::array({make_unit(0, 1, nullptr)});
    check(validate_product_group_body(small, false), "check small group");
    t.create_small.push_back(timed(conn, [&]() -> Status {
      auto reply = create_product_group(conn, session, small, kNoListeners);
      return reply ? Status{} : Status(std::unexpected(reply.error()));
    }));
  }
  if (profile) StatementProfile::detach(conn);

  // build_catalogue gives this name to product 77, so the catalogue needs at least 78 products for
  // the refusal to happen.
  Json taken = make_large_group("Sản phẩm mẫu số 77", "TAKEN");
  check(validate_product_group_body(taken, false), "check taken name");
  auto refused_start = Clock::now();
  {
    // The block ends the transaction without a commit before the clock is read, so the measured
    // time includes opening and dropping it.
    auto tx = check(Transaction::begin(conn), "begin");
    auto reply = create_product_group(conn, session, taken, kNoListeners);
    // The error is looked at only when the create failed. A success, or a refusal for another
    // reason, stops the bench, as its time would mean something else.
    if (reply || reply.error().code() != "EXIST_PRODUCT_NAME") die("the taken name was not refused");
  }
  t.refuse_name.push_back(ms_since(refused_start));
}

// Takes its own copy because it sorts. The median is the element at n / 2, so 60 times give index
// 30, the upper of the two middle ones. The list must not be empty.
void report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  double sum = 0;
  for (double t : times) sum += t;
  std::printf("%-46s median %8.2f ms  mean %8.2f ms  max %8.2f ms  (n=%zu)\n", what, times[times.size() / 2],
              sum / times.size(), times.back(), times.size());
}

void print_plans(DbConn& conn, const Session& session) {
  const Model& products = lookup_model("Products");
  std::printf("query plans:\n");
  WhereClause where =
      build_where_clause(products, {StoreFilter::Eq("active", true), StoreFilter::Eq("shopId", session.shopId),
                                    StoreFilter::Eq("crcSlug", slug_checksum("san-pham-mau-so-77"))});
  print_plan(conn, "name lookup", "SELECT \"productId\", \"slug\" FROM \"Products\"" + where.sql, where.params);
  // The SQL text is the product module's own constant, so the plan shown is for that very
  // statement.
  print_plan(conn, "SKU code taken", std::string(kSkuCodeTakenSql), {session.shopId, std::string("SP00077")});
  print_plan(conn, "highest SKU code", std::string(kHighestSkuCodeSql), {session.shopId});
  where = build_where_clause(products, {StoreFilter::Eq("active", true), StoreFilter::Eq("groupId", "group-77"),
                                        StoreFilter::Eq("shopId", session.shopId)});
  print_plan(conn, "a group's rows", "SELECT \"productId\" FROM \"Products\"" + where.sql, where.params);
  // The 1 is the number of ids searched for and has to agree with the single value bound.
  print_plan(conn, "products holding an ingredient", product_ids_holding_any_sql("ingredientIds", 1),
             {std::string("group-ingredient-1")});
  where = build_where_clause(products, {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("active", true),
                                        StoreFilter::In("productId", {"group-1", "group-2"})});
  print_plan(conn, "those products by key", "SELECT * FROM \"Products\"" + where.sql, where.params);
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int products = args.number(0, 20000);
  const int rounds = args.number(1, 3);
  BenchDir dir("mirel-catalogue-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  const Session session{"bench-shop", "bench-owner"};
  // The shop's count is set to the catalogue size up front, since build_catalogue writes only to
  // Products.
  check(insert_row(conn, "Shops", {{"shopId", session.shopId}, {"shopName", "Bench"}, {"noUnitProduct", products}}),
        "shop");

  auto start = Clock::now();
  build_catalogue(conn, session.shopId, products);
  std::printf("catalogue of %d products built in %.0f ms, %s\n", products, ms_since(start), args.settings_label());

  Timings t;
  // Only the presence of the variable counts, so an empty value turns the profile on too.
  if (std::getenv("MIREL_BENCH_TRACE")) t.profile = std::make_unique<StatementProfile>();
  // All rounds share one database, so each starts with the groups the earlier ones left: about 170
  // more rows a round.
  for (int round = 0; round < rounds; ++round) run_round(conn, session, round, t);
  report("create a group of 150 units", t.create_large);
  report("update a group of 150 units (costs change)", t.update_large);
  report("create a group of 1 unit", t.create_small);
  report("refuse a taken name", t.refuse_name);
  print_plans(conn, session);
  if (t.profile) t.profile->print();
  return 0;
}

}  // namespace product_catalogue_bench

MIREL_BENCH(product_catalogue,
            "[products] [rounds]: create and update of a group of 150 units and the name and SKU checks against a "
            "large catalogue.",
            product_catalogue_bench::run)

// Taking product groups apart: removing a classify, a unit of a classify or
// of the whole group, and deleting a group; the removal and link guards that
// protect rows still in use; rows are retired, never deleted.
#include <gtest/gtest.h>

#include "modules/product/removal.hpp"
#include "../product/product_fixture.hpp"
#include "store/kv.hpp"
#include "test_clock.hpp"
#include "text/time.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Classifies A and B, each with units Cái (id 0, ratio 1) and Hộp (id 1,
// ratio 2): rows A1, A2, B1, B2 in this order.
struct TwoByTwo {
  // All three members come from the stored rows, since ids are handed out on creation. The tests
  // pass them straight to the removal calls.
  std::string group;
  std::string classify_a, classify_b;
  // Tests address rows by position: 0 and 1 are classify A with Cái and Hộp, 2 and 3 the same
  // units of classify B. Every expected flag list below uses this order.
  std::vector<std::string> ids;  // A1, A2, B1, B2
};

// Creates the group through the normal create path and then reads the ids back. Classify ids are
// taken from rows 0 and 2, which holds only while the rows come back as A1, A2, B1, B2; with
// another row order, both could name the same classify.
TwoByTwo make_two_by_two(CatalogueDb& db, const std::string& name = "Áo") {
  auto units = [] { return std::vector<Json>{make_unit(0, "Cái", 1), make_unit(1, "Hộp", 2)}; };
  Json body = make_group(name, {make_classify({{{"key", "Màu"}, {"value", "A"}}}, units()),
                                make_classify({{{"key", "Màu"}, {"value", "B"}}}, units())});
  // The category matters to the delete test, where the shop has a category of id C whose count
  // must fall by the rows removed. The image gives that test something to see emptied.
  body["categories"] = {"C"};
  body["images"] = {"a.jpg"};
  TwoByTwo g;
  g.group = db.create_ok(body)["groupId"];
  for (const Json& row : db.group_rows(g.group)) g.ids.push_back(row["productId"]);
  g.classify_a = db.product(g.ids[0])["classifyId"];
  g.classify_b = db.product(g.ids[2])["classifyId"];
  // The event list is shared by all databases of the test program, so it is emptied here; the
  // tests can then index from 0 and count only what the removal itself records.
  recorded_events().clear();
  return g;
}

struct Route {
  const char* name;
  // One signature for all the routes lets the guard test run any of them against any seed and
  // compare just the error code.
  std::function<Result<Json>(CatalogueDb&, const TwoByTwo&)> run;
};

// Each route removes row A2 (or more); all four run the removal guards.
const Route kRoutes[] = {
    {"deleteGroup",
     [](CatalogueDb& db, const TwoByTwo& g) {
       // Retires all four rows, so a guard on any single row of the group is reached by this
       // route.
       return db.in_transaction([&] { return delete_product_group(db.conn, db.session, {g.group}, kRecorder); });
     }},
    {"removeClassifyInGroup",
     [](CatalogueDb& db, const TwoByTwo& g) {
       // Retires A1 and A2; the rows of classify B stay.
       return db.in_transaction(
           [&] { return remove_classify_in_group(db.conn, db.session, {g.group, g.classify_a}, kRecorder); });
     }},
    {"removeUnitInGroup",
     [](CatalogueDb& db, const TwoByTwo& g) {
       // Takes a unit id, not a ratio: id 1 is Hộp, so A2 and B2 go.
       return db.in_transaction(
           [&] { return remove_unit_in_group(db.conn, db.session, {g.group, Json(1)}, kRecorder); });
     }},
    {"removeUnitInClassify",
     [](CatalogueDb& db, const TwoByTwo& g) {
       // Takes a ratio, not a unit id: within classify A the ratio 2 belongs to Hộp, so A2 alone
       // goes. Passing 1 here would point at the base unit instead.
       return db.in_transaction(
           [&] { return remove_unit_in_classify(db.conn, db.session, {g.group, g.classify_a, 2}, kRecorder); });
     }},
};

// Reads each row by its own id because the group listing leaves retired rows out. A row whose
// active member is null or absent counts as not live.
std::vector<bool> live_flags(CatalogueDb& db, const TwoByTwo& g) {
  std::vector<bool> out;
  for (const std::string& id : g.ids) out.push_back(db.product(id)["active"] == true);
  return out;
}

// Shop, product and status are the parts the seeds vary; the kind of order is the same for every
// line. A failed assertion leaves just this helper, and the calling test goes on with its failure
// recorded.
void add_rent_line(CatalogueDb& db, const std::string& shop, const std::string& product, int status) {
  ASSERT_TRUE(insert_row(db.conn, "SellLines",
                         {{"shopId", shop}, {"productId", product}, {"kindOfOrder", 3}, {"orderStatus", status}}));
}

// Runs every route against every seed, 4 times 8 combinations. Most seeds change A2, the one row
// that all the routes remove, so the same expected code must come back whichever route is taken.
TEST(ProductRemovalGuards, EveryRemovalRouteRefusesRowsInUse) {
  // An arriving count of 0.5 blocks while a delivering count of -3 does not, so a counter blocks
  // when it is above zero, fractions included. The seed with both counters set pins the order:
  // delivering is reported before arriving.
  struct Seed {
    const char* name;
    std::function<void(CatalogueDb&, const TwoByTwo&)> apply;
    // Empty means the removal must succeed, as error_code gives an empty text for a result without
    // an error.
    std::string code;
  } seeds[] = {
      {"delivering", [](CatalogueDb& db, const TwoByTwo& g) { db.set_product(g.ids[1], {{"noDelivering", 1}}); },
       "DELETE_WHEN_DELIVERING"},
      {"pre-ordered", [](CatalogueDb& db, const TwoByTwo& g) { db.set_product(g.ids[1], {{"noReservation", 2}}); },
       "DELETE_WHEN_PREORDER"},
      {"arriving", [](CatalogueDb& db, const TwoByTwo& g) { db.set_product(g.ids[1], {{"noArriving", 0.5}}); },
       "DELETE_WHEN_ARRIVING"},
      {"delivering before arriving",
       [](CatalogueDb& db, const TwoByTwo& g) { db.set_product(g.ids[1], {{"noArriving", 1}, {"noDelivering", 1}}); },
       "DELETE_WHEN_DELIVERING"},
      {"negative counters", [](CatalogueDb& db, const TwoByTwo& g) { db.set_product(g.ids[1], {{"noDelivering", -3}}); },
       ""},
      // A rent product of the group in an open rent order blocks any
      // removal, even of another unit.
      {"renting elsewhere in the group",
       [](CatalogueDb& db, const TwoByTwo& g) {
         // The rented row is B1, which only deleteGroup would remove. The other three routes must
         // still refuse, which shows that the rent guard looks at the whole group and not just at
         // the rows about to go.
         db.set_product(g.ids[2], {{"isForRent", true}});
         add_rent_line(db, db.session.shopId, g.ids[2], 4);
       },
       "DELETE_WHEN_RENTING"},
      {"rent order finished",
       [](CatalogueDb& db, const TwoByTwo& g) {
         // The rent flag stays on, so the removal passes because of the order statuses and not
         // because the product is no rent product.
         db.set_product(g.ids[2], {{"isForRent", true}});
         // All four statuses are stored at once; if one of them counted as open, the removal would
         // be refused.
         for (int status : {1, 3, 5, 6}) add_rent_line(db, db.session.shopId, g.ids[2], status);
       },
       ""},
      {"rent line of another shop",
       [](CatalogueDb& db, const TwoByTwo& g) {
         db.set_product(g.ids[2], {{"isForRent", true}});
         // Same product id and same rent flag as in the blocking seed, but the line belongs to
         // another shop, so the lookup has to filter by shop as well as by product.
         add_rent_line(db, "other-shop", g.ids[2], 2);
       },
       ""},
  };
  for (const Route& route : kRoutes) {
    for (const Seed& seed : seeds) {
      // A fresh database for each pair, because a removal that is allowed retires rows and would
      // change what the next route finds.
      CatalogueDb db;
      TwoByTwo g = make_two_by_two(db);
      seed.apply(db, g);
      auto reply = route.run(db, g);
      EXPECT_EQ(error_code(reply), seed.code) << route.name << " / " << seed.name;
      if (!seed.code.empty()) {
        // A refusal must leave the group whole: no row may be retired before all the guards have
        // passed, or the retirement must be rolled back with the transaction.
        EXPECT_EQ(live_flags(db, g), (std::vector<bool>{true, true, true, true})) << route.name << " / " << seed.name;
        EXPECT_TRUE(recorded_events().empty());
      }
    }
  }
}

// All three kinds of link exist from the start and are lifted one at a time, so the successive
// refusals also pin the order of the checks: ingredient, then recalled product, then contained
// product.
TEST(ProductRemovalGuards, LinksFromOtherProductsBlockButSiblingsRetireTogether) {
  CatalogueDb db;
  TwoByTwo g = make_two_by_two(db);
  // The combo uses A2 and B2, yet the refusal names the product [Áo] once, since both rows carry
  // the same product name.
  const std::string combo_group = db.create_ok(make_simple_group(
      "Combo áo", {{"type", 4}, {"ingredientIds", {g.ids[1], g.ids[3]}},
                   {"ingredientQuantities", {{g.ids[1], 1}, {g.ids[3], 1}}}}))["groupId"];
  const std::string recaller = db.create_ok(make_simple_group("Vỏ chai"))["productId"];
  db.set_product(recaller, {{"recallId", g.ids[0]}});
  const std::string container = db.create_ok(make_simple_group("Thùng áo"))["productId"];
  db.set_product(container, {{"containId", g.ids[2]}});

  auto delete_group = [&](const std::string& group) {
    return db.in_transaction([&] { return delete_product_group(db.conn, db.session, {group}, kRecorder); });
  };
  auto refused = delete_group(g.group);
  EXPECT_EQ(error_code(refused), "REMOVE_INGREDIENT_OF_OTHER");
  EXPECT_EQ(error_message(refused), "Không thể xóa sản phẩm [Áo] vì đang là thành phần của [Combo áo]");
  // Retiring the combo is enough to release its ingredients; links held by a retired product do
  // not block.
  ASSERT_TRUE(delete_group(combo_group));
  refused = delete_group(g.group);
  EXPECT_EQ(error_message(refused), "Không thể xóa sản phẩm [Áo] vì đang là sản phẩm thu hồi của [Vỏ chai]");
  // This link is released by clearing the field while its holder stays live. The contain link to
  // B1 is then the only one left, and it does not stand in the way of removing A2 further down.
  db.set_product(recaller, {{"recallId", nullptr}});
  refused = delete_group(g.group);
  EXPECT_EQ(error_code(refused), "REMOVE_CONTAIN_OF_OTHER");
  EXPECT_EQ(error_message(refused), "Không thể xóa sản phẩm [Áo] vì đang là hàng được chứa của [Thùng áo]");
  // Removing only the unit that nothing points at passes the link guard.
  EXPECT_TRUE(db.in_transaction(
      [&] { return remove_unit_in_classify(db.conn, db.session, {g.group, g.classify_a, 2}, kRecorder); }));

  // A group whose combo lists its sibling can be deleted as a whole.
  CatalogueDb db2;
  Json body = make_group("Set quà", {make_classify({{{"key", "Loại"}, {"value", "Lẻ"}}}, {make_unit(0, "Cái", 1)})});
  const std::string group = db2.create_ok(body)["groupId"];
  const std::string single = db2.group_rows(group)[0]["productId"];
  // Growing the group takes a second step: the combo has to name the id of the single product,
  // which exists only once the group has been created.
  Json grown = db2.update_body_of(group);
  grown["productClassifies"].push_back(make_classify(
      {{{"key", "Loại"}, {"value", "Bộ"}}},
      {make_unit(0, "Bộ", 1, {{"type", 4}, {"ingredientIds", {single}}, {"ingredientQuantities", {{single, 3}}}})}));
  ASSERT_TRUE(db2.update(grown));
  ASSERT_EQ(db2.group_rows(group).size(), 2u);
  // The combo points at a row that is removed in the same call. The link guard has to leave out
  // holders that are themselves being removed, or such a group could never be deleted.
  auto deleted = db2.in_transaction([&] { return delete_product_group(db2.conn, db2.session, {group}, kRecorder); });
  EXPECT_TRUE(deleted) << error_message(deleted);
  EXPECT_TRUE(db2.group_rows(group).empty());
}

TEST(ProductRemoval, DeleteGroupRetiresEveryRowAndDropsToppingLinks) {
  // Both counters start below the four rows to be removed, so their limits show: the category
  // count stops at 0 (3 - 4), while noUnitProduct is allowed to go negative (2 - 4 = -2).
  CatalogueDb db(Json{{"noUnitProduct", 2}, {"productCategories", {{{"id", "C"}, {"label", "c"}, {"count", 3}}}}});
  TwoByTwo g = make_two_by_two(db);
  db.set_product(g.ids[1], {{"isTopping", true}});
  const std::string pizza = db.create_ok(make_simple_group("Pizza"))["productId"];
  // A2 is listed twice to show that every occurrence is dropped and the unrelated id stays.
  db.set_product(pizza, {{"toppingIds", {g.ids[1], "keep", g.ids[1]}}});
  const std::string retired =
      db.create_ok(make_simple_group("Cũ"))["productId"];
  db.set_product(retired, {{"toppingIds", {g.ids[1]}}, {"active", false}});
  // Two more products were created after the helper emptied the list, so it is emptied again for
  // the count of one event below.
  recorded_events().clear();

  set_test_clock(1'700'000'000'123);
  auto reply = db.in_transaction([&] { return delete_product_group(db.conn, db.session, {g.group}, kRecorder); });
  // The real clock is restored before the first assertion, since a failed ASSERT leaves the test
  // at once and would keep the clock fixed for the tests that follow.
  set_test_clock(std::nullopt);
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_EQ(reply->dump(), R"({"noUnitProduct":-2,"productCategories":[{"id":"C","label":"c","count":0}]})");
  EXPECT_EQ(live_flags(db, g), (std::vector<bool>{false, false, false, false}));
  Json row = db.product(g.ids[0]);
  EXPECT_EQ(row["images"].dump(), "[]");
  EXPECT_EQ(row["orderInGroup"], 1);
  EXPECT_EQ(db.product(pizza)["toppingIds"].dump(), R"(["keep"])");
  EXPECT_EQ(db.product(retired)["toppingIds"].size(), 1u) << "retired products are not written";
  EXPECT_EQ(kv_get(db.conn, "deleteProductTime").value().value_or(""), "1700000000123");

  ASSERT_EQ(recorded_events().size(), 1u);
  const ModuleEvent& event = recorded_events()[0];
  EXPECT_EQ(event.name, "Delete_Group_Product");
  EXPECT_EQ(keys_of(event.payload),
            (std::vector<std::string>{"groupId", "productCategories", "shopId", "listProducts", "employeeId"}));
  EXPECT_EQ(event.payload["listProducts"].size(), 4u);
  // The event carries the rows as they were before the write: still active and with their image,
  // although the stored row above has neither.
  EXPECT_EQ(event.payload["listProducts"][0]["active"], true);
  EXPECT_EQ(event.payload["listProducts"][0]["images"].dump(), R"(["a.jpg"])");

  // With no live row left the second call is refused, so the counters cannot be lowered twice for
  // one group.
  auto again = db.in_transaction([&] { return delete_product_group(db.conn, db.session, {g.group}, kRecorder); });
  EXPECT_EQ(error_code(again), "NOT_EXIST_PRODUCT");
}

// Rows B1 and B2 start at places 3 and 4 and must end at 1 and 2, while the retired rows are left
// out of the numbering.
TEST(ProductRemoval, RemoveClassifyRenumbersTheRowsThatStay) {
  CatalogueDb db(Json{{"noUnitProduct", 4}});
  TwoByTwo g = make_two_by_two(db);
  auto remove = [&](const std::string& classify) {
    return db.in_transaction(
        [&] { return remove_classify_in_group(db.conn, db.session, {g.group, classify}, kRecorder); });
  };
  // A classify no row carries retires nothing and still rewrites the rows.
  auto none = remove("nope");
  ASSERT_TRUE(none);
  // Nothing was retired, so 4 - 0 = 4, but an event with an empty list is still recorded.
  EXPECT_EQ((*none)["noUnitProduct"], 4);
  ASSERT_EQ(recorded_events().size(), 1u);
  EXPECT_EQ(recorded_events()[0].payload["removedListProducts"].size(), 0u);
  recorded_events().clear();

  auto reply = remove(g.classify_a);
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_EQ((*reply)["noUnitProduct"], 2);
  auto rows = db.group_rows(g.group);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["productId"], g.ids[2]);
  EXPECT_EQ(rows[0]["orderInGroup"], 1);
  EXPECT_EQ(rows[1]["orderInGroup"], 2);
  // The rows that stay also have the removed classify taken out of their own list of classifies,
  // which every row of the group carries.
  EXPECT_EQ(rows[1]["classifies"].size(), 1u);
  EXPECT_EQ(rows[1]["classifies"][0]["classifyId"], g.classify_b);
  EXPECT_EQ(db.product(g.ids[1])["orderInGroup"], 2) << "a retired row keeps its place";
  ASSERT_EQ(recorded_events().size(), 1u);
  EXPECT_EQ(keys_of(recorded_events()[0].payload),
            (std::vector<std::string>{"removedListProducts", "employeeId", "shopId", "productCategories"}));
  EXPECT_EQ(recorded_events()[0].payload["removedListProducts"].size(), 2u);

  // Classify B is now the last one, and a group may not lose its last classify this way.
  EXPECT_EQ(error_code(remove(g.classify_b)), "CAN_NOT_REMOVE_CLASSIFY");
}

TEST(ProductRemoval, RemovingAUnitFromAClassifyOrFromTheGroup) {
  {
    CatalogueDb db(Json{{"noUnitProduct", 4}});
    TwoByTwo g = make_two_by_two(db);
    auto reply = db.in_transaction(
        [&] { return remove_unit_in_classify(db.conn, db.session, {g.group, g.classify_a, 2}, kRecorder); });
    ASSERT_TRUE(reply) << reply.error().text();
    // One row retired gives 4 - 1 = 3. This shop has no category list, so the reply holds the unit
    // count alone.
    EXPECT_EQ(reply->dump(), R"({"noUnitProduct":3})");
    EXPECT_EQ(live_flags(db, g), (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(db.product(g.ids[0])["orderInGroup"], 1);
    EXPECT_EQ(db.product(g.ids[0])["units"].dump(), R"([{"id":0,"label":"Cái","ratio":1}])");
    // The places are not closed up on this route: A1, B1 and B2 keep 1, 3 and 4, with a gap where
    // A2 was. Removing a unit from the whole group does renumber, as the next block shows.
    EXPECT_EQ(db.product(g.ids[2])["orderInGroup"], 3);
    EXPECT_EQ(db.product(g.ids[3])["orderInGroup"], 4);
    // The unit list is rewritten for classify A alone; B1 still offers both units.
    EXPECT_EQ(db.product(g.ids[2])["units"].size(), 2u);
    ASSERT_EQ(recorded_events().size(), 1u);
    EXPECT_EQ(keys_of(recorded_events()[0].payload),
              (std::vector<std::string>{"removedProducts", "unitId", "shopId", "productCategories"}));
    // The request gave ratio 2, and the event reports the id of the unit that has this ratio.
    EXPECT_EQ(recorded_events()[0].payload["unitId"], 1);

    // A ratio no row has: nothing retired, unitId -1.
    recorded_events().clear();
    ASSERT_TRUE(db.in_transaction(
        [&] { return remove_unit_in_classify(db.conn, db.session, {g.group, g.classify_b, 5}, kRecorder); }));
    EXPECT_EQ(recorded_events()[0].payload["unitId"], -1);
    EXPECT_EQ(recorded_events()[0].payload["removedProducts"].size(), 0u);
  }
  {
    CatalogueDb db(Json{{"noUnitProduct", 4}});
    TwoByTwo g = make_two_by_two(db);
    // The id is sent as 1.0 while the rows hold 1, so the match must be by numeric value and not
    // by JSON type.
    auto reply = db.in_transaction(
        [&] { return remove_unit_in_group(db.conn, db.session, {g.group, Json(1.0)}, kRecorder); });
    ASSERT_TRUE(reply) << reply.error().text();
    EXPECT_EQ(reply->dump(), R"({"noUnitProduct":2})");
    EXPECT_EQ(live_flags(db, g), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(db.product(g.ids[0])["orderInGroup"], 1);
    EXPECT_EQ(db.product(g.ids[2])["orderInGroup"], 2);
    EXPECT_EQ(recorded_events()[0].payload["unitId"].dump(), "1.0") << "the unit id as sent";
    EXPECT_EQ(recorded_events()[0].payload["removedProducts"].size(), 2u);
  }
  {
    // The base unit of a classify is never retired, whatever its ratio.
    CatalogueDb db;
    TwoByTwo g = make_two_by_two(db);
    // The request reader refuses ratio 1, so the base unit can be reached by ratio only if its row
    // holds another one; 3 is used here to show that the guard goes by the unit and not by the
    // ratio.
    db.set_product(g.ids[0], {{"ratioToBaseUnit", 3}});
    auto reply = db.in_transaction(
        [&] { return remove_unit_in_classify(db.conn, db.session, {g.group, g.classify_a, 3}, kRecorder); });
    EXPECT_EQ(error_code(reply), "INVALID_UNIT");
    EXPECT_EQ(live_flags(db, g), (std::vector<bool>{true, true, true, true}));
    auto missing = db.in_transaction(
        [&] { return remove_unit_in_classify(db.conn, db.session, {g.group, "nope", 2}, kRecorder); });
    // An unknown classify is an error on this route, whereas removing an unknown classify from a
    // group succeeds and retires nothing.
    EXPECT_EQ(error_code(missing), "NOT_EXIST_PRODUCT");
  }
}

TEST(ProductRemoval, RequestBodiesAreCheckedBeforeTheDatabase) {
  // A generic lambda, so that one helper serves every reader whatever type its result holds.
  auto code = [](auto result) { return result ? std::string("ok") : result.error().code(); };
  EXPECT_EQ(code(read_delete_group_request({{"groupId", "g"}})), "ok");
  EXPECT_EQ(code(read_delete_group_request({{"groupId", ""}})), "validate");
  EXPECT_EQ(code(read_remove_classify_request({{"groupId", "g"}, {"classifyId", 5}})), "validate");
  // 1.5 is refused while 2.5 passes, so fractions are allowed and the lower bound lies above 1.5
  // and no higher than 2. The text "3" is not converted to a number.
  const std::pair<Json, std::string> ratios[] = {{1, "validate"},   {0, "validate"}, {1.5, "validate"},
                                                 {"3", "validate"}, {2.5, "ok"},     {2, "ok"}};
  for (const auto& [ratio, expected] : ratios)
    EXPECT_EQ(code(read_remove_unit_in_classify_request({{"groupId", "g"}, {"classifyId", "c"}, {"ratio", ratio}})),
              expected)
        << ratio.dump();
  EXPECT_EQ(code(read_remove_unit_in_classify_request({{"groupId", "g"}, {"classifyId", "c"}})), "validate");
  // Unit ids are whole numbers from 1 up, with 2.0 counted as whole. Id 0 is the base unit, so it
  // cannot be taken out of a group.
  const std::pair<Json, std::string> unit_ids[] = {{0, "validate"}, {-1, "validate"}, {1.5, "validate"},
                                                   {"2", "validate"}, {2.0, "ok"},     {1, "ok"}};
  for (const auto& [unit_id, expected] : unit_ids)
    EXPECT_EQ(code(read_remove_unit_in_group_request({{"groupId", "g"}, {"unitId", unit_id}})), expected)
        << unit_id.dump();
}

}  // namespace

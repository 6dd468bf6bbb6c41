// The treatment writers through the contact listener: hand-made
// Create_Sell_Order and Change_Status_Sell_Order payloads on a temporary
// encrypted database, handed to a listener table holding only the contact
// entry.
#include <gtest/gtest.h>

#include "store/schema_sync.hpp"
#include "store/open.hpp"
#include "test_server.hpp"
#include "treatment_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kShop = "shop-1";
constexpr const char* kCustomer = "customer-1";

class Treatments : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string key = random_hex_key();
    auto opened = open_encrypted(dir.path / "t.db", key);
    ASSERT_TRUE(opened) << opened.error().text();
    conn = std::move(*opened);
    ASSERT_TRUE(sync_schema(conn, key));
    ASSERT_TRUE(insert_treatment_products(conn, kShop, products));
    // The listener acts only for a contact it finds.
    ASSERT_TRUE(insert_row(conn, "Contacts", {{"contactId", kCustomer}, {"shopId", kShop}}));
  }

  void emit(std::string_view event, const Json& payload) {
    emit_event_with(kContactListener, conn, session, event, payload);
  }
  std::vector<Json> courses(const std::string& order_id) {
    auto rows = select_rows(conn, "CustomerTreatments", StoreQuery{.filters = {StoreFilter::Eq("orderId", order_id)}});
    EXPECT_TRUE(rows);
    return rows.value_or(std::vector<Json>{});
  }
  Json course(const std::string& ct_id) {
    auto row = select_row_by_pk(conn, "CustomerTreatments", ct_id);
    EXPECT_TRUE(row && *row);
    return row && *row ? **row : Json();
  }
  Json item(const std::string& ct_id, const std::string& product) {
    auto row = select_first_row(conn, "TreatmentItems",
                                {StoreFilter::Eq("ctId", ct_id), StoreFilter::Eq("itemProductId", product)});
    EXPECT_TRUE(row && *row);
    return row && *row ? **row : Json();
  }
  void store_line(const Json& line) { ASSERT_TRUE(insert_row(conn, "SellLines", line)); }
  // O1 of the customer selling `packages` packages of the course on line L1.
  Json sale_order(int packages) {
    Json line = {{"orderLineId", "L1"}, {"productId", products.course}, {"quantity", packages},
                 {"priceReal", 720},    {"localComboId", "k1"},         {"metaInfo", {{"isTreatment", true}}}};
    return {{"orderId", "O1"}, {"contactId", kCustomer}, {"SellLines", Json::array({line})}};
  }

  TempDir dir;
  DbConn conn;
  Session session{kShop, "owner-1"};
  TreatmentProducts products;
};

TEST_F(Treatments, ALineOfTwoPackagesMakesOneCourseOfTwiceTheUses) {
  Json order = sale_order(2);
  order["time"] = "2024-05-01T00:00:00.000Z";
  order["orderCode"] = "DH1";
  order["optionOrderCode"] = "";
  emit("Create_Sell_Order", {{"order", order}});
  auto sold = courses("O1");
  ASSERT_EQ(sold.size(), 1u);
  const std::string ct = sold[0]["ctId"];
  EXPECT_EQ(sold[0]["customerId"], kCustomer);
  EXPECT_EQ(sold[0]["shopId"], kShop);
  EXPECT_EQ(sold[0]["quantity"], 14);
  EXPECT_EQ(sold[0]["remain"], 14);
  EXPECT_EQ(sold[0]["price"], 720);  // one package
  EXPECT_EQ(sold[0]["orderCode"], "DH1");
  EXPECT_EQ(sold[0]["localComboId"], "k1");
  EXPECT_EQ(sold[0]["time"], "2024-05-01T00:00:00.000Z");
  EXPECT_EQ(item(ct, products.s1)["itemQuantity"], 10);
  EXPECT_EQ(item(ct, products.s1)["itemRemain"], 10);
  EXPECT_EQ(item(ct, products.s1)["itemPrice"], 80);
  EXPECT_EQ(item(ct, products.s2)["itemQuantity"], 4);
  EXPECT_EQ(item(ct, products.s2)["itemPrice"], 160);

  // No contact text, no course.
  for (const Json& contact : {Json(), Json(""), Json(5)}) {
    Json other = order;
    other["orderId"] = "O9";
    other["contactId"] = contact;
    emit("Create_Sell_Order", {{"order", other}});
    EXPECT_TRUE(courses("O9").empty()) << contact.dump();
  }
}

TEST_F(Treatments, UsesAreBookedAndGivenBackWhenACompletedOrderIsCancelled) {
  emit("Create_Sell_Order", {{"order", sale_order(1)}});
  const std::string first = courses("O1").at(0)["ctId"];

  // O2 sells a second course and uses it on the same order (L3), and uses
  // the first course by its id (L4). The uses are read from the stored lines.
  const Json lines[] = {
      {{"orderLineId", "L2"},
       {"orderId", "O2"},
       {"productId", products.course},
       {"quantity", 1},
       {"priceReal", 900},
       {"localComboId", "k2"},
       {"metaInfo", {{"isTreatment", true}}},
       {"createdAt", "2024-05-02T00:00:00.001Z"}},
      {{"orderLineId", "L3"},
       {"orderId", "O2"},
       {"productId", products.s1},
       {"quantity", 1},
       {"metaInfo", {{"useFromTreatment", true}, {"localLineIdOfTreatment", "k2"}, {"treatmentId", products.course}}},
       {"createdAt", "2024-05-02T00:00:00.002Z"}},
      {{"orderLineId", "L4"},
       {"orderId", "O2"},
       {"productId", products.s2},
       {"quantity", 2},
       {"metaInfo", {{"useFromTreatment", true}, {"ctId", first}}},
       {"createdAt", "2024-05-02T00:00:00.003Z"}},
  };
  for (const Json& line : lines) store_line(line);
  const Json order = {{"orderId", "O2"}, {"contactId", kCustomer}};
  emit("Create_Sell_Order", {{"order", order}});
  const std::string second = courses("O2").at(0)["ctId"];
  EXPECT_EQ(course(second)["remain"], 6);
  EXPECT_EQ(course(second)["quantityUsed"], 1);
  EXPECT_EQ(course(second)["usedLineIds"], (Json{"L3"}));
  EXPECT_EQ(item(second, products.s1)["itemRemain"], 4);
  EXPECT_EQ(course(first)["remain"], 5);
  EXPECT_EQ(course(first)["usedLineIds"], (Json{"L4"}));
  EXPECT_EQ(item(first, products.s2)["itemUsedQuantity"], 2);

  // Cancelling before completion leaves the courses alone.
  emit("Change_Status_Sell_Order", {{"order", order}, {"oldStatus", 4}, {"newStatus", 6}});
  EXPECT_EQ(course(first)["remain"], 5);

  // After completion: the uses go back, and the course sold on O2, now
  // unused, goes with its items.
  emit("Change_Status_Sell_Order", {{"order", order}, {"oldStatus", 5}, {"newStatus", 6}});
  EXPECT_EQ(course(first)["remain"], 7);
  EXPECT_EQ(course(first)["quantityUsed"], 0);
  EXPECT_EQ(course(first)["usedLineIds"], Json::array());
  EXPECT_EQ(item(first, products.s2)["itemRemain"], 2);
  EXPECT_TRUE(courses("O2").empty());
  auto items = count_rows_where(conn, "TreatmentItems", {StoreFilter::Eq("ctId", second)});
  ASSERT_TRUE(items);
  EXPECT_EQ(*items, 0);

  // A course partly used by another order stays when its own order is cancelled.
  store_line({{"orderLineId", "L5"},
              {"orderId", "O3"},
              {"productId", products.s1},
              {"quantity", 1},
              {"metaInfo", {{"useFromTreatment", true}, {"ctId", first}}}});
  emit("Create_Sell_Order", {{"order", {{"orderId", "O3"}, {"contactId", kCustomer}}}});
  emit("Change_Status_Sell_Order", {{"order", sale_order(1)}, {"oldStatus", 5}, {"newStatus", 6}});
  EXPECT_EQ(course(first)["remain"], 6);
}

}  // namespace

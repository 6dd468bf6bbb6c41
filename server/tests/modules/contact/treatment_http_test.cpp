// The four treatment routes over HTTP, on courses that hand-made order
// events gave the server's database through the contact listener.
#include <gtest/gtest.h>

#include "contact_fixture.hpp"
#include "treatment_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Follows one treatment course from its sale to its last use. The set-up writes products and
// orders straight into the server's database and passes the order events to the contact listener,
// which creates the course and takes one use from it; everything after that goes through HTTP. The
// requests build on each other: the counts left by one change are the starting point of the next,
// until the course is used up and remains only in the history.
TEST(TreatmentRoutes, ReadAndChangeTheCoursesOfACustomer) {
  ContactShop shop;
  const std::string customer = shop.create_contact({{"fullName", "An"}});
  // Owns no course; used below to ask for one that belongs to someone else.
  const std::string other = shop.create_contact({{"fullName", "Bình"}});
  TreatmentProducts products;
  // Declared outside the block because the requests need the id after the connection and its
  // transaction are gone.
  std::string ct;
  {
    DbConn conn = open_server_db(*shop.server);
    // The listener reads before it writes: beside the running server its
    // transaction takes the write lock first (a deferred one is refused at
    // once when the server commits in between).
    auto tx = Transaction::begin_immediate(conn);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(insert_treatment_products(conn, shop.session.shopId, products));
    const Session session{shop.session.shopId, shop.session.ownerId};
    // One course at 720 gives 5 uses of S1 and 2 of S2, 7 in all. The sale event carries its lines
    // in the payload, so no order row is needed for it.
    Json sale = {
        {"orderId", "O1"},
        {"contactId", customer},
        {"orderCode", "DH1"},
        {"SellLines", {{{"orderLineId", "L1"}, {"productId", products.course}, {"quantity", 1}, {"priceReal", 720}}}}};
    emit_event_with(kContactListener, conn, session, "Create_Sell_Order", {{"order", sale}});
    auto sold = select_rows(conn, "CustomerTreatments", StoreQuery{});
    // The whole table is read without a filter, so exactly one row shows that the sale made one
    // course and that front() is the right one.
    ASSERT_TRUE(sold && sold->size() == 1u);
    ct = sold->front()["ctId"];
    // The event for this order names only its id and contact, so the order and its line must be
    // stored before the event is sent.
    ASSERT_TRUE(insert_row(conn, "SellOrders",
                           {{"orderId", "O2"},
                            {"shopId", session.shopId},
                            {"contactId", customer},
                            {"orderCode", "DH2"},
                            {"time", "2024-05-02T03:00:00.000Z"}}));
    // The line's metaInfo ties it to the course: one use of S1 is taken, 5 - 1 = 4.
    ASSERT_TRUE(insert_row(conn, "SellLines",
                           {{"orderLineId", "L2"},
                            {"orderId", "O2"},
                            {"productId", products.s1},
                            {"quantity", 1},
                            {"metaInfo", {{"useFromTreatment", true}, {"ctId", ct}}}}));
    emit_event_with(kContactListener, conn, session, "Create_Sell_Order",
                    {{"order", {{"orderId", "O2"}, {"contactId", customer}}}});
    // The server reads through its own connection and sees none of this until the commit.
    ASSERT_TRUE(tx->commit());
  }

  TJson available = shop.get("/contact/treatments/available?contactId=" + customer);
  ASSERT_EQ(available["treatments"].size(), 1u) << available.dump();
  const TJson& entry = available["treatments"][0];
  EXPECT_EQ(entry["ctId"], ct);
  EXPECT_EQ(entry["treatmentName"], "Liệu trình");
  EXPECT_EQ(entry["price"], 900);  // the product's price wins over the course's
  // 4 uses of S1 and 2 of S2.
  EXPECT_EQ(entry["remain"], 6);
  EXPECT_TRUE(entry.contains("lineId") && entry.contains("itemPrice"));
  // The item fields belong to the entries of items and must not appear on the course itself.
  EXPECT_FALSE(entry.contains("itemProductId") || entry.contains("itemRemain") || entry.contains("itemQuantity"));
  ASSERT_EQ(entry["items"].size(), 2u);
  EXPECT_EQ(keys_of(entry["items"][0]),
            (std::vector<std::string>{"itemProductId", "itemRemain", "itemQuantity", "Product"}));
  EXPECT_EQ(entry["items"][0]["itemRemain"], 4);
  EXPECT_EQ(entry["items"][0]["Product"]["productName"], "Gội đầu");

  const std::string detail_url = "/contact/treatments/detail?contactId=" + customer + "&ctId=" + ct;
  TJson detail = shop.get(detail_url);
  ASSERT_EQ(detail.value("error", TJson("?")), nullptr) << detail.dump();
  // The detail shows what the course was sold for, while the list above shows the product's
  // current price of 900.
  EXPECT_EQ(detail["treatment"]["price"], 720);
  EXPECT_EQ(detail["treatment"]["items"][1]["productName"], "Massage");
  // Only the order that used the course is listed, not the one that sold it. The time and code are
  // those of the stored order row.
  EXPECT_EQ(detail["treatment"]["recordsHistory"], (TJson::array({{{"time", "2024-05-02T03:00:00.000Z"},
                                                                   {"optionOrderCode", nullptr},
                                                                   {"orderCode", "DH2"},
                                                                   {"orderId", "O2"},
                                                                   {"quantity", 1},
                                                                   {"productId", products.s1},
                                                                   {"productName", "Gội đầu"}}})));
  const TJson no_course = refusal("Phiếu điều trị không tồn tại");
  // The course exists, but asking for it under another customer gives the same answer as a course
  // that does not.
  EXPECT_EQ(shop.get("/contact/treatments/detail?contactId=" + other + "&ctId=" + ct), no_course);
  EXPECT_EQ(shop.get("/contact/treatments/detail?contactId=" + customer), kValidate);
  EXPECT_EQ(shop.get("/contact/treatments/history?contactId=x"), kValidate);

  // Changes: a text and true read as numbers; a value above the count or
  // NaN is skipped; a key naming no item refuses the whole request.
  const TJson change = {{"customerId", customer}, {"ctId", ct}};
  TJson refused = change;
  // The entry for S1 would be valid on its own; the unknown key is what makes the request fail.
  refused["mapRemains"] = {{products.s1, 0}, {"unknown", 1}};
  EXPECT_EQ(shop.put("/contact/treatments/changeRemain", refused), refusal("Dữ liệu chưa hợp lệ"));
  TJson body = change;
  // The text "3" leaves 3 uses of S1, and true leaves 1 use of S2.
  body["mapRemains"] = {{products.s1, "3"}, {products.s2, true}};
  ASSERT_EQ(shop.put("/contact/treatments/changeRemain", body), kOk);
  // 99 is more than the 5 uses of S1 in the course. Both values are skipped and the request still
  // answers kOk, so the counts from the request before must remain.
  body["mapRemains"] = {{products.s1, 99}, {products.s2, "NaN"}};
  ASSERT_EQ(shop.put("/contact/treatments/changeRemain", body), kOk);
  detail = shop.get(detail_url)["treatment"];
  // 3 of S1 and 1 of S2 make 4 left, and 7 - 4 = 3 used. For S1 alone, 5 - 3 = 2 are used,
  // although only one was taken by an order: the used count follows the remaining count.
  EXPECT_EQ(detail["remain"], 4);
  EXPECT_EQ(detail["quantityUsed"], 3);
  EXPECT_EQ(detail["items"][0]["itemRemain"], 3);
  EXPECT_EQ(detail["items"][0]["itemUsedQuantity"], 2);
  EXPECT_EQ(detail["items"][1]["itemRemain"], 1);
  // The body has no mapRemains at all, which is accepted.
  EXPECT_EQ(shop.put("/contact/treatments/changeRemain", change), kOk);  // nothing to change

  // Used up: no longer available, still in the history.
  body["mapRemains"] = {{products.s1, nullptr}, {products.s2, 0}};
  // The null for S1 is read as 0, not skipped like "NaN"; otherwise 3 uses would be left and the
  // course would still be available.
  ASSERT_EQ(shop.put("/contact/treatments/changeRemain", body), kOk);
  EXPECT_EQ(shop.get("/contact/treatments/available?contactId=" + customer)["treatments"], TJson::array());
  TJson history = shop.get("/contact/treatments/history?contactId=" + customer);
  ASSERT_EQ(history["treatments"].size(), 1u);
  EXPECT_EQ(history["treatments"][0]["remain"], 0);
  EXPECT_EQ(history["treatments"][0]["treatmentName"], "Liệu trình");
}

}  // namespace

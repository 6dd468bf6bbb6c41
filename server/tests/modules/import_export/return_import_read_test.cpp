// GET /returnImport/{returnId}, /returnImport/loadDataReturn and
// /returnImport/list through a real server: the literal routes win over
// the id, the list's filters, pages and count, and the page read through
// the shop's time index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/import_export/return_import_reads.hpp"
#include "query_plan.hpp"
#include "query_text.hpp"
#include "return_fixture.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

using Ids = std::vector<std::string>;

// Keeps the ids in the order the reply has them, so comparing the result with an Ids value checks
// the sort order as well as which rows came back.
Ids listed_ids(const TJson& reply) {
  Ids ids;
  for (const TJson& row : reply["orders"]) ids.push_back(row["orderId"]);
  return ids;
}

TEST(ReturnImportReads, DetailAndLoad) {
  SupplierReturnShop shop;
  const std::string order = shop.received_order({{shop.beer, 5, 100}});
  // The return takes all 5 units that were received, which is what makes the later loadDataReturn
  // call come back with no lines.
  const std::string id =
      shop.make_return(shop.return_body(order, {{shop.beer, shop.line_of(order, shop.beer), 5, 100}}))["orderId"];

  const TJson detail = shop.get("/returnImport/" + id);
  ASSERT_EQ(detail["error"], nullptr) << detail.dump();
  const TJson& ret = detail["returnOrder"];
  EXPECT_EQ(ret["orderId"], id);
  EXPECT_EQ(ret["Contact"]["active"], true);  // the supplier with every column
  ASSERT_EQ(ret["ImportLines"].size(), 1u);
  EXPECT_EQ(ret["ImportLines"][0]["Product"]["productId"], shop.beer);
  // The nested product is a trimmed set of columns: the stock count must stay out of it, unlike
  // the supplier above, who comes whole.
  EXPECT_FALSE(ret["ImportLines"][0]["Product"].contains("noInventory"));
  EXPECT_TRUE(ret["OrderPays"].is_array());
  EXPECT_EQ(shop.get("/returnImport/nowhere"), refusal("Không tồn tại đơn hàng"));

  // Everything went back: nothing left to load.
  const TJson load = shop.get("/returnImport/loadDataReturn?parentId=" + order);
  // An empty resultLines is still a normal reply: the keys stay the same and the supplier is still
  // sent along.
  EXPECT_EQ(keys_of(load), (std::vector<std::string>{"error", "resultLines", "Contact"}));
  EXPECT_EQ(load["resultLines"], TJson::array());
  EXPECT_EQ(load["Contact"]["fullName"], "Nhà cung cấp");
  // This Contact is narrower than the one in the detail reply, where active is present.
  EXPECT_FALSE(load["Contact"].contains("active"));
  // The wording shows which route answered: the id route refuses an unknown id with "Không tồn tại
  // đơn hàng", so had it taken "loadDataReturn" for an id, the text here would differ.
  EXPECT_EQ(shop.get("/returnImport/loadDataReturn"), refusal("Không tồn tại đơn nhập hàng"));
  // The id of a return is found but is not an import order to return from, so it is refused for
  // its state and not as missing.
  EXPECT_EQ(shop.get("/returnImport/loadDataReturn?parentId=" + id), refusal("Trạng thái đơn nhập hàng không hợp lệ"));
}

TEST(ReturnImportReads, ListFiltersPagesAndCount) {
  SupplierReturnShop shop;
  const std::string other = shop.add_supplier("Khác", "0900000093");
  // Writes the row straight into the table, so the test chooses its time and search text. A larger
  // minute is a later time: r1 sits at -99, r21 at -79 and x at -70.
  auto add = [&](const std::string& id, int minute, const std::string& contact, const std::string& text) {
    shop.insert("ImportOrders", {{"orderId", id},
                                 {"shopId", shop.session.shopId},
                                 {"kindOfOrder", -1},
                                 {"status", 7},
                                 {"contactId", contact},
                                 {"textSearch", text},
                                 {"time", time_from_now(-100 + minute)}});
  };
  for (int i = 1; i <= 21; ++i) add("r" + std::to_string(i), i, shop.supplier, "thn" + std::to_string(i));
  add("x", 30, other, "hang loi");
  // This row is the newest of all but has kindOfOrder 1. If the list let it in, it would push x
  // from first place and make the count 23 instead of 22.
  shop.insert("ImportOrders",
              {{"orderId", "import"}, {"shopId", shop.session.shopId}, {"kindOfOrder", 1}, {"time", time_from_now(0)}});

  const TJson first = shop.get("/returnImport/list");
  ASSERT_EQ(first["orders"].size(), 20u);
  EXPECT_EQ(first["orders"][0]["orderId"], "x");
  EXPECT_EQ(first["orders"][0]["Contact"]["fullName"], "Khác");
  EXPECT_EQ(first["countTotal"], 22);
  // The page number is cut to a whole one, so 2.9 reads page 2. Newest first, page 1 holds x and
  // r21 down to r3, which is 20 rows, and leaves r2 and r1.
  EXPECT_EQ(listed_ids(shop.get("/returnImport/list?page=2.9")), (Ids{"r2", "r1"}));
  struct Case {
    std::string query;
    Ids ids;
  };
  // A page far out of range gives an empty list, not an error. The time window from -81.5 to -79.5
  // holds r19 at -81 and r20 at -80, while r18 at -82 and r21 at -79 fall outside. A startTime
  // without an endTime filters nothing: if it did, the rows older than r19 would be gone from the
  // first page.
  const Case cases[] = {
      {"page=99999999999999999999", {}},
      {"contactId=" + other, {"x"}},
      {"textSearch=" + url_encode("ng lo"), {"x"}},
      {"textSearch=" + url_encode(" x "), listed_ids(first)},  // one character: no filter
      {"startTime=" + url_encode(time_from_now(-81.5)) + "&endTime=" + url_encode(time_from_now(-79.5)),
       {"r20", "r19"}},
      {"startTime=" + url_encode(time_from_now(-81)), listed_ids(first)},
  };
  for (const Case& c : cases) EXPECT_EQ(listed_ids(shop.get("/returnImport/list?" + c.query)), c.ids) << c.query;
  // With a contactId in the query the rows leave out their Contact, and requireCount=no turns
  // countTotal into null while the key's rows are still served.
  const TJson chosen = shop.get("/returnImport/list?contactId=" + other + "&requireCount=no");
  EXPECT_FALSE(chosen["orders"][0].contains("Contact"));
  EXPECT_EQ(chosen["countTotal"], nullptr);
}

// The page reads through the (shopId, time) index in time order, without
// a sort of its own; the count through a shop index.
TEST(ReturnImportReads, ListReadsThroughTheShopTimeIndex) {
  SyncedDb db(Json{{"shopId", "shop-1"}, {"shopName", "Shop"}});
  const Session session{"shop-1", "owner-1"};
  TableStatements statements(db.conn, "ImportOrders");
  ASSERT_TRUE(serve_return_import_list(db.conn, session, ReturnImportListQuery{.text = "hang"}));
  const std::string page = query_plan(db.conn, statements.starting_with("SELECT"));
  // (shopId=?) is the part of the index used for the search; time, the next column, then supplies
  // the order.
  EXPECT_NE(page.find("INDEX ImportOrders_shopId_time (shopId=?)"), std::string::npos) << page;
  // SQLite prints this text when it has to sort the rows itself, so its absence shows that they
  // leave the index already in order.
  EXPECT_EQ(page.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << page;
  // The count needs no order: any of the shop's indexes serves it.
  const std::string count = query_plan(db.conn, statements.starting_with("SELECT COUNT"));
  EXPECT_NE(count.find("(shopId=?)"), std::string::npos) << count;
}

}  // namespace

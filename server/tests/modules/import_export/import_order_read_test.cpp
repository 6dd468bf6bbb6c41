// GET /importOrder/detailOrder, GET /importOrder/list and the three edits
// through a real server: answers in key order, defaults of every list
// parameter, the first page's counts, and the edits' refusals.
#include <gtest/gtest.h>

#include <limits>

#include "db_fixture.hpp"
#include "import_fixture.hpp"
#include "modules/import_export/import_order_list.hpp"
#include "modules/import_export/import_order_list_query.hpp"
#include "query_plan.hpp"
#include "query_text.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

TEST(ImportOrderDetail, AnswersTheOrderWithSupplierLinesPaymentsAndReturns) {
  ImportShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string supplier = shop.add_supplier("Nhà", "0900000030");
  // Two units at 10 make a total of 20, and the third argument pays exactly that, which is where
  // the single payment of 20 checked below comes from.
  const std::string id = shop.create_order(shop.order_body(supplier, {{beer, 2, 10}}, 20))["orderId"];

  TJson reply = shop.get("/importOrder/detailOrder?orderId=" + id);
  ASSERT_EQ(keys_in_order(reply), (std::vector<std::string>{"error", "importOrder"}));
  const TJson& order = reply["importOrder"];
  // The expected keys start from the stored row itself, so a column added to the table joins the
  // expectation without an edit here. The joined parts must come after those columns, in this
  // order.
  std::vector<std::string> expected_keys = keys_in_order(shop.order_row(id));
  for (const char* key : {"Contact", "ImportLines", "OrderPays"}) expected_keys.push_back(key);
  EXPECT_EQ(keys_in_order(order), expected_keys);
  EXPECT_EQ(keys_in_order(order["Contact"]),
            (std::vector<std::string>{"fullName", "phone", "address", "contactId", "debtFromBuyer", "debtFromSeller",
                                      "lastTimeSupply", "noSupply", "supplyMoney"}));
  EXPECT_EQ(
      keys_in_order(order["ImportLines"][0]["Product"]),
      (std::vector<std::string>{"productId",     "productName", "units",       "ratioToBaseUnit",      "unit",
                                "unitBase",      "skuCode",     "images",      "variantImages",        "classifies",
                                "properties",    "classifyId",  "price",       "arrayPriceWholesales", "priceListIds",
                                "priceListData", "priceCost",   "noInventory", "enableInventory",      "recallId"}));
  EXPECT_EQ(order["OrderPays"].size(), 1u);
  EXPECT_EQ(order["OrderPays"][0]["amount"], 20);

  // Once goods went back, the returns of status 7 are listed.
  shop.set_order(id, {{"returnLevel", 1}});
  // The two return rows differ in nothing but their status, so a list of one shows that the status
  // did the filtering and not the parent or the kind of order.
  for (int status : {7, 3}) {
    shop.insert("ImportOrders", {{"shopId", shop.session.shopId},
                                 {"kindOfOrder", -1},
                                 {"status", status},
                                 {"parentId", id},
                                 {"warehouseCode", "THN-AAAAAA"},
                                 {"netAmount", 10}});
  }
  TJson returned = shop.get("/importOrder/detailOrder?orderId=" + id)["importOrder"];
  // This must stop the test on failure, because the next check reads element 0.
  ASSERT_EQ(returned["returnOrders"].size(), 1u);
  EXPECT_EQ(keys_in_order(returned["returnOrders"][0]),
            (std::vector<std::string>{"orderId", "metaInfo", "warehouseCode", "netAmount", "moneyPay", "time"}));

  // A product gone from the table and an order without supplier give null.
  DbConn conn = shop.db();
  // The product is removed from the table while the order line that names it stays. Stopping here
  // on failure matters, since the null expected for the line's product means nothing if the row is
  // still there.
  ASSERT_TRUE(delete_rows(conn, "Products", {F::Eq("productId", beer)}));
  shop.set_order(id, {{"contactId", nullptr}});
  TJson bare = shop.get("/importOrder/detailOrder?orderId=" + id)["importOrder"];
  EXPECT_EQ(bare["Contact"], nullptr);
  EXPECT_EQ(bare["ImportLines"][0]["Product"], nullptr);

  // A missing id and an empty one get the same validation message, while a well-formed id that
  // matches nothing gets its own.
  EXPECT_EQ(shop.get("/importOrder/detailOrder"), refusal(kValidateMessage));
  EXPECT_EQ(shop.get("/importOrder/detailOrder?orderId="), refusal(kValidateMessage));
  EXPECT_EQ(shop.get("/importOrder/detailOrder?orderId=nope"), refusal("Không tồn tại đơn nhập hàng"));
  // This request goes to the server directly, without the session that shop.get supplies, so the
  // answer is the authentication error even though the order exists.
  EXPECT_EQ(shop.server->get("/importOrder/detailOrder?orderId=" + id), (TJson{{"error", "not auth"}}));
}

// The ids are empty until seed_list fills them, so a test has to seed before it uses them in a
// query or an expectation.
struct ListedShop {
  ImportShop shop;
  std::string a, b;                // suppliers
  std::string o1, o2, o3, o4, o5;  // orders, oldest first
};

// o1 received, o2 received with a label, o3 cancelled, o4 and o5 ordered
// (o5 fully paid); o1 and o2 of supplier a, the rest of b.
void seed_list(ListedShop& s) {
  const std::string p = s.shop.add_product("Bia");
  s.a = s.shop.add_supplier("Nhà A", "0900000031");
  s.b = s.shop.add_supplier("Nhà B", "0900000032");
  // Pointers to the id fields let one loop fill them in order. The loop index then decides the
  // supplier, the quantity, the payment and the time of each order.
  std::vector<std::string*> ids{&s.o1, &s.o2, &s.o3, &s.o4, &s.o5};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The quantity is i + 1 at a price of 100, so o1 to o5 total 100, 200, 300, 400 and 500. The
    // 500 paid at i == 4 therefore settles o5 in full and leaves the others unpaid.
    TJson body = s.shop.order_body(i < 2 ? s.a : s.b, {{p, static_cast<double>(i + 1), 100}}, i == 4 ? 500 : 0);
    // The offsets run -600, -540, -480, -420, -360, so the orders have distinct times and o1 is
    // the oldest. The range test below relies on its start of -500 falling between o2 and o3.
    body["time"] = time_from_now(-600.0 + 60.0 * static_cast<double>(i));
    *ids[i] = s.shop.create_order(body)["orderId"];
  }
  // Statuses are set after creation. o4 and o5 are left as the create route stored them, which is
  // the status 2 that the tests ask for.
  s.shop.set_order(s.o1, {{"status", 1}});
  s.shop.set_order(s.o2, {{"status", 1}, {"labelIds", {"l1"}}});
  s.shop.set_order(s.o3, {{"status", 3}});
}

// The ids keep the order of the reply, so comparing them with a list checks the sorting as well as
// the selection. The reply has to carry `records`, so this is not for refusals.
std::vector<std::string> ids_of(const TJson& reply) {
  std::vector<std::string> ids;
  for (const TJson& row : reply["records"]) ids.push_back(row["orderId"]);
  return ids;
}

TEST(ImportOrderList, FirstPageCountsAndDefaults) {
  ListedShop s;
  seed_list(s);
  TJson first = s.shop.get("/importOrder/list");
  ASSERT_EQ(keys_in_order(first),
            (std::vector<std::string>{"error", "records", "countTotal", "meta", "countDataByStatus"}));
  // With no parameters the list takes status 1 and leaves out labelled orders. o2 is received too,
  // but its label keeps it off this page.
  EXPECT_EQ(ids_of(first), (std::vector<std::string>{s.o1}));
  EXPECT_EQ(first["records"][0]["Contact"],
            (TJson{{"contactId", s.a}, {"phone", "0900000031"}, {"fullName", "Nhà A"}}));
  EXPECT_EQ(first["countTotal"], 1);
  EXPECT_EQ(first["meta"], TJson::parse(R"({"total": 1, "status": 1, "totalNetAmount": 100, "totalMoneyPay": 0,
                                           "totalQuantities": 1})"));
  // The counts follow the default label filter but not the chosen status: o1 is 1, o4 and o5 make
  // 2, o3 is 1, and key 0 holds their sum of 4. o2 is missing from each of them.
  EXPECT_EQ(first["countDataByStatus"], TJson::parse(R"({"0": 4, "1": 1, "2": 2, "3": 1})"));

  // Status 0 lifts the status condition alone. The default label filter still applies, so four of
  // the five orders come back, newest first.
  TJson all = s.shop.get("/importOrder/list?status=0");
  EXPECT_EQ(ids_of(all), (std::vector<std::string>{s.o5, s.o4, s.o3, s.o1}));
  // Across statuses the meta carries just the number of orders, without the money and quantity
  // sums that a single status gets.
  EXPECT_EQ(all["meta"], (TJson{{"total", 4}}));
  EXPECT_EQ(all["countTotal"], 4);
  // The encoded value is a 2 with a space on either side, which must be read as 2. The sums are
  // then 400 + 500 = 900 in total and 500 paid, the latter from o5.
  TJson ordered = s.shop.get("/importOrder/list?status=%202%20");
  EXPECT_EQ(ids_of(ordered), (std::vector<std::string>{s.o5, s.o4}));
  EXPECT_EQ(ordered["meta"]["totalNetAmount"], 900);
  EXPECT_EQ(ordered["meta"]["totalMoneyPay"], 500);
  TJson none = s.shop.get("/importOrder/list?status=5");
  // A status without orders has a null total in meta but a plain 0 in countTotal, so a client
  // cannot treat the two fields alike.
  EXPECT_EQ(none["meta"], (TJson{{"total", nullptr}}));
  EXPECT_EQ(none["countTotal"], 0);

  // Page 0, the largest 64-bit integer and a number far outside that range must all be answered
  // without counts, as page 2 is.
  for (const char* later : {"page=2", "page=0", "page=9223372036854775807", "page=1e300"}) {
    TJson reply = s.shop.get(std::string("/importOrder/list?status=0&") + later);
    EXPECT_EQ(reply["countTotal"], nullptr) << later;
    EXPECT_EQ(reply["meta"], nullptr) << later;
    EXPECT_EQ(reply["countDataByStatus"], nullptr) << later;
  }
  // Page 0 shows the rows of the first page but, as checked above, not its counts.
  EXPECT_EQ(ids_of(s.shop.get("/importOrder/list?status=0&page=0")).size(), 4u);
  // The page number times any page size above one would overflow here, so the answer must be an
  // empty page and not an error or rows from a wrapped offset.
  EXPECT_TRUE(ids_of(s.shop.get("/importOrder/list?status=0&page=9223372036854775807")).empty());
  // Text that is no number falls back to the default first page, which the presence of the count
  // proves.
  EXPECT_EQ(s.shop.get("/importOrder/list?page=abc")["countTotal"], 1);
  EXPECT_EQ(s.shop.server->get("/importOrder/list"), (TJson{{"error", "not auth"}}));
}

TEST(ImportOrderList, TextTimeAndFilterChooseTheRows) {
  ListedShop s;
  seed_list(s);
  auto listed = [&](const std::string& query) { return ids_of(s.shop.get("/importOrder/list?" + query)); };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(listed("status=0&textSearch=nh3"), (Ids{s.o3}));
  EXPECT_EQ(listed("status=0&textSearch=%20n%20").size(), 4u);  // one character: no condition
  EXPECT_EQ(listed("status=0&textSearch=nh%25"), Ids{});        // % taken literally
  // A filter that parses but sets nothing replaces the default one, so the label condition goes
  // and o2 appears beside o1. Text that does not parse, as in the `{bad` case below, brings the
  // default back and o2 disappears again.
  EXPECT_EQ(listed("filter=" + url_encode("null")), (Ids{s.o2, s.o1}));
  EXPECT_EQ(listed("filter=" + url_encode("[]")), (Ids{s.o2, s.o1}));
  EXPECT_EQ(listed("filter=" + url_encode("{bad")), (Ids{s.o1}));
  EXPECT_EQ(listed("filter=" + url_encode(R"({"labels": ["l1"]})")), (Ids{s.o2}));
  // Naming a label wins over setLabel being false: the labelled order is still found.
  EXPECT_EQ(listed("filter=" + url_encode(R"({"setLabel": false, "labels": ["l1"]})")), (Ids{s.o2}));
  EXPECT_EQ(listed("status=0&filter=" + url_encode(R"({"supplierIds": [")" + s.a + R"("]})")), (Ids{s.o2, s.o1}));
  // An unknown payment status matches no order. It is not skipped, which would have listed
  // everything.
  EXPECT_EQ(listed("status=0&filter=" + url_encode(R"({"paymentStatus": ["Bogus"]})")), Ids{});
  EXPECT_EQ(listed("status=0&filter=" + url_encode(R"({"paymentStatus": ["Completed"], "setLabel": 0})")), (Ids{s.o5}));
  // This filter has no setLabel, so o2 counts as well: the five orders less the fully paid o5 make
  // 4.
  EXPECT_EQ(listed("status=0&filter=" + url_encode(R"({"paymentStatus": ["NotYet"]})")).size(), 4u);
  EXPECT_EQ(listed("status=0&filter=" + url_encode(R"({"invoiceCodeStatus": true})")), Ids{});
  EXPECT_EQ(listed("status=0&filter=" + url_encode(R"({"productIds": ["none"]})")), Ids{});

  // Status 0 ranges over `time`; a status over changeStatusTime.
  const std::string range =
      "&startTime=" + url_encode(time_from_now(-500)) + "&endTime=" + url_encode(time_from_now(0));
  // The start of -500 cuts off o1 at -600 and o2 at -540, and keeps o3 at -480 and the two after
  // it.
  EXPECT_EQ(listed("status=0" + range), (Ids{s.o5, s.o4, s.o3}));
  EXPECT_EQ(listed("status=0&startTime=" + url_encode(time_from_now(-500))).size(), 4u);  // one end: no range
  // o4's own time stays inside the range and just its status change moves out. It drops from the
  // status 2 list and from that status's count, so the counts use the same range as the rows.
  s.shop.set_order(s.o4, {{"changeStatusTime", time_from_now(-1000)}});
  TJson ordered = s.shop.get("/importOrder/list?status=2" + range);
  EXPECT_EQ(ids_of(ordered), (Ids{s.o5}));
  EXPECT_EQ(ordered["countDataByStatus"]["2"], 1);
}

// Orders of one time and createdAt come newest written first, in a status
// and across statuses; one without a time leads, and in its time group one
// without a createdAt.
TEST(ImportOrderList, TiesKeepTheirOrder) {
  ImportShop shop;
  const std::string day = "2025-03-10T00:00:00.000Z", stamp = "2025-03-10T01:00:00.000Z";
  struct Row {
    const char* id;
    int status;
    Json time, created;
  };
  // The rows are written in the order given here, and that order settles full ties. a, b and c
  // share both times, so they must be listed as c, b, a.
  const Row rows[] = {{"a", 1, day, stamp}, {"b", 2, day, stamp},     {"c", 1, day, stamp},
                      {"d", 1, day, "2025-03-10T00:30:00.000Z"},      {"e", 1, day, nullptr},
                      {"f", 2, nullptr, stamp}, {"old", 1, "2025-03-01T00:00:00.000Z", stamp}};
  for (const Row& r : rows)
    shop.insert("ImportOrders", {{"orderId", r.id},
                                 {"shopId", shop.session.shopId},
                                 {"kindOfOrder", 1},
                                 {"status", r.status},
                                 {"time", r.time},
                                 {"changeStatusTime", day},
                                 {"createdAt", r.created}});
  using Ids = std::vector<std::string>;
  // `old` shares its changeStatusTime with the others and still comes last, so the list within a
  // status is sorted by `time`. d follows a because it was created half an hour earlier.
  EXPECT_EQ(ids_of(shop.get("/importOrder/list")), (Ids{"e", "c", "a", "d", "old"}));
  EXPECT_EQ(ids_of(shop.get("/importOrder/list?status=0")), (Ids{"f", "e", "c", "b", "a", "d", "old"}));
}

// The list reads its page's keys first, with a sort of at most the orders of
// one time, on the default page and on every status.
TEST(ImportOrderList, PagesReadTheirKeysWithoutSortingTheList) {
  SyncedDb db(Json{{"shopId", "shop-1"}, {"shopName", "Shop"}});
  const Session session{"shop-1", "owner-1"};
  // The two values stand for the two shapes of the query, one status and all of them, and each is
  // expected to use an index of its own.
  for (std::int64_t status : {1, 0}) {
    SCOPED_TRACE(status);
    ImportOrderListQuery query;
    query.page_index = 99;
    query.status = status;
    query.filter = default_import_order_filter();
    // The recorder has to exist before the list is served, because the statement whose plan is
    // examined is picked out of those run during that call.
    TableStatements statements(db.conn, "ImportOrders");
    ASSERT_TRUE(serve_import_order_list(db.conn, session, query));
    const std::string keys = query_plan(db.conn, statements.starting_with("SELECT rowid FROM"));
    EXPECT_NE(keys.find(status ? "INDEX ImportOrders_shopId_status_time (shopId=? AND status=?)"
                               : "INDEX ImportOrders_shopId_time (shopId=?)"),
              std::string::npos)
        << keys;
    // SQLite prints this exact phrase when it sorts the whole result. A sort of just the trailing
    // terms, among orders that share a time, is worded differently and so is still allowed.
    EXPECT_EQ(keys.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << keys;
  }
}

TEST(ImportOrderEdits, InvoiceCodeNoteAndLabels) {
  ImportShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string supplier = shop.add_supplier("Nhà Xanh", "0900000040");
  const std::string id = shop.create_order(shop.order_body(supplier, {{beer, 1, 10}}))["orderId"];
  const TJson ok = {{"error", nullptr}};
  auto edit = [&](const char* route, const TJson& body) {
    return shop.put(std::string("/importOrder/") + route, body);
  };

  std::string fifty;
  // The letter takes two bytes in UTF-8, so the string is 50 characters but 100 bytes. It is
  // accepted further down and refused with one more character, so the limit must count characters.
  for (int i = 0; i < 50; ++i) fifty += "đ";
  // An absent field is refused here, whereas an explicit null invoice code is accepted later as a
  // way to clear it. The two cases must stay distinct.
  const std::vector<std::pair<const char*, TJson>> refused = {
      {"changeInvoiceCode", {{"orderId", id}, {"invoiceCode", fifty + "a"}}},
      {"changeInvoiceCode", {{"orderId", id}}},
      {"changeInvoiceCode", {{"orderId", id}, {"invoiceCode", 12}}},
      {"changeInvoiceCode", {{"orderId", ""}, {"invoiceCode", "HD"}}},
      {"changeNote", {{"orderId", id}, {"note", 5}, {"noteImages", TJson::array()}}},
      {"changeNote", {{"orderId", id}, {"note", "x"}, {"noteImages", ""}}},
      {"changeNote", {{"orderId", id}, {"note", "x"}}},
      {"changeLabel", {{"orderId", id}, {"labelIds", {1}}}},
      {"changeLabel", {{"orderId", id}, {"labelIds", "l1"}}},
  };
  for (const auto& [route, body] : refused) EXPECT_EQ(edit(route, body), refusal(kValidateMessage)) << body.dump();
  EXPECT_EQ(edit("changeLabel", {{"orderId", "nope"}, {"labelIds", TJson::array()}}),
            refusal("Không tồn tại đơn hàng"));

  // The route changes the invoice code alone. The note sent along is dropped, as the search text
  // below still holds the words of the first note.
  EXPECT_EQ(edit("changeInvoiceCode", {{"orderId", id}, {"invoiceCode", fifty}, {"note", "ignored"}}), ok);
  EXPECT_EQ(shop.order_row(id)["invoiceCode"], fifty);
  EXPECT_EQ(edit("changeInvoiceCode", {{"orderId", id}, {"invoiceCode", "HD-9"}}), ok);
  // The search text is lower case and without accents, so "Nhà Xanh" is stored as "nha xanh". It
  // is rebuilt with the edit, which is what lets the list find the order by its new code.
  EXPECT_EQ(shop.order_row(id)["textSearch"], "nh1 hd-9 giao sang 0900000040 nha xanh");
  EXPECT_EQ(shop.get("/importOrder/list?status=0&textSearch=hd-9")["records"].size(), 1u);

  EXPECT_EQ(edit("changeNote", {{"orderId", id}, {"note", "Hàng dễ vỡ"}, {"noteImages", {"a.jpg"}}}), ok);
  Json row = shop.order_row(id);
  EXPECT_EQ(row["note"], "Hàng dễ vỡ");
  EXPECT_EQ(row["noteImages"], (Json{"a.jpg"}));
  // A note edit builds the text from the order code, the note and the supplier's name and phone.
  // The invoice code is not part of it, so the search for hd-9 that found the order before now
  // finds nothing.
  EXPECT_EQ(row["textSearch"], "nh1 hang de vo nha xanh 0900000040");
  EXPECT_EQ(shop.get("/importOrder/list?status=0&textSearch=hd-9")["records"].size(), 0u);

  EXPECT_EQ(edit("changeLabel", {{"orderId", id}, {"labelIds", {"l1", "l2"}}}), ok);
  EXPECT_EQ(shop.order_row(id)["labelIds"], (Json{"l1", "l2"}));
  EXPECT_EQ(edit("changeInvoiceCode", {{"orderId", id}, {"invoiceCode", nullptr}}), ok);
  EXPECT_EQ(shop.order_row(id)["invoiceCode"], nullptr);

  shop.set_order(id, {{"status", 3}});
  // These bodies are well formed, so the refusals come from the cancelled status and not from
  // validation. Each entry pairs by position with the word in `labels` that its message contains.
  const std::pair<const char*, TJson> on_cancelled[] = {
      {"changeInvoiceCode", {{"orderId", id}, {"invoiceCode", "x"}}},
      {"changeNote", {{"orderId", id}, {"note", nullptr}, {"noteImages", TJson::array()}}},
      {"changeLabel", {{"orderId", id}, {"labelIds", TJson::array()}}}};
  const char* labels[] = {"số hóa đơn", "ghi chú", "nhãn"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(edit(on_cancelled[i].first, on_cancelled[i].second),
              refusal(std::string("Chỉ đổi ") + labels[i] + " được khi đơn nhập ở trạng thái Đang xử lý / Hoàn thành"));
  }
  EXPECT_EQ(shop.order_row(id)["labelIds"], (Json{"l1", "l2"}));
}

}  // namespace

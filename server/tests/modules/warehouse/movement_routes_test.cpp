// The four warehouse routes through HTTP on a real server: the delete guard
// per referred document, the tax flag only on its five kinds, the detail
// with its contact, lines and products, and the list's filters and pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/warehouse/movement.hpp"
#include "modules/warehouse/movement_reads.hpp"
#include "query_plan.hpp"
#include "shop_fixture.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Rows are written straight into the server's database through `conn`, while the routes are called
// over HTTP through `shop`, so a test sets the stored state itself and then checks both the answer
// and what is left in the tables. `conn` is opened from `shop.server` and must stay declared after
// `shop`: members are built in that order and destroyed in reverse.
class WarehouseRoutes : public ::testing::Test {
 protected:
  ShopFixture shop;
  DbConn conn = open_server_db(*shop.server);
  const std::string& shop_id() { return shop.session.shopId; }

  // A voucher of the shop (or of `other_shop`) with one line; gives its id.
  std::string seed(Json refer_name, Json refer_id, int action, int type = 1,
                   const std::string& time = "2025-03-01T00:00:00.000Z", const std::string& note = "phiếu",
                   Json contact = nullptr, const std::string& other_shop = "") {
    StockMovement v{.shopId = other_shop.empty() ? shop_id() : other_shop,
                    .contactId = contact,
                    .time = time,
                    .note = note,
                    .referFromId = std::move(refer_id),
                    .referFromName = std::move(refer_name),
                    .type = type,
                    .action = action,
                    .noProduct = 1};
    // The single line is 2 of product P1 and takes the voucher's own type. The check below is an
    // EXPECT because gtest's ASSERT macros return without a value and do not compile in a function
    // that gives a string; a failed write is recorded and gives "" as the id.
    auto row =
        write_stock_movement(conn, v, {StockMovementLine{.productId = "P1", .quantity = 2, .type = type}}, nullptr);
    EXPECT_TRUE(row) << row.error().text();
    return row ? (*row)["warehouseId"].get<std::string>() : "";
  }
  // The session's shop replaces any shopId already in the row. A failed ASSERT leaves only this
  // helper: the failure is recorded, but the calling test goes on.
  void insert(const char* table, Json row) {
    row["shopId"] = shop_id();
    auto r = insert_row(conn, table, row);
    ASSERT_TRUE(r) << r.error().text();
  }
  // A failed query gives -1, which matches neither the 0 nor the 1 the tests expect. The filter is
  // the voucher id alone, so a voucher of another shop is counted too.
  std::int64_t count(const char* table, const std::string& id) {
    auto n = count_rows_where(conn, table, {StoreFilter::Eq("warehouseId", id)});
    return n ? *n : -1;
  }
};

TEST_F(WarehouseRoutes, DeleteIsRefusedWhileTheReferredDocumentStands) {
  insert("ExportOrders", {{"orderId", "X1"}});
  insert("CheckInventories", {{"checkId", "CK1"}, {"status", 1}});
  insert("CheckInventories", {{"checkId", "CK3"}, {"status", 3}});
  insert("ImportOrders", {{"orderId", "I3"}});
  // A status stored as a text with blanks around it counts as its number.
  ASSERT_TRUE(conn.exec("UPDATE ImportOrders SET status = ' 3 ' WHERE orderId = 'I3'"));
  insert("ImportOrders", {{"orderId", "I1"}, {"status", 1}});
  insert("SellOrders", {{"orderId", "O5"}, {"statusOfOrder", 5}});
  insert("SellOrders", {{"orderId", "O6"}, {"statusOfOrder", 6}});
  insert("SellOrders", {{"orderId", "R4"}, {"statusOfOrder", 4}});
  struct Case {
    const char* kind;
    const char* id;
    bool refused;
  };
  // An Export_Order refuses by merely existing, since X1 has no status. The others turn on the
  // status: a check or an import refuses at 1 and lets go at 3, a sell order refuses at 5 and lets
  // go at 6, and Rent_Order finds R4 among the SellOrders. A document that is gone refuses
  // nothing. Product and Return_Order name O5, which does refuse as a Sell_Order, to show that
  // these two kinds are not guarded.
  const Case cases[] = {
      {"Export_Order", "X1", true},      {"Export_Order", "X-gone", false},  {"Check_Inventory", "CK1", true},
      {"Check_Inventory", "CK3", false}, {"Check_Inventory", "gone", false}, {"Import_Order", "I3", false},
      {"Import_Order", "I1", true},      {"Sell_Order", "O5", true},         {"Sell_Order", "O6", false},
      {"Rent_Order", "R4", true},        {"Repair_Order", "O6", false},      {"Product", "O5", false},
      {"Return_Order", "O5", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.id);
    // A new voucher for each case, so a deletion in one case cannot change the outcome of the
    // next.
    const std::string id = seed(c.kind, c.id, 4);
    TJson reply = shop.del("/warehouse/delete", {{"warehouseId", id}});
    // The voucher and its line must stay together or go together; a refusal that had already
    // removed the lines would show here.
    if (c.refused) {
      EXPECT_EQ(ms_of(reply), "Không thể xóa phiếu kho khi tham chiếu đang tồn tại!");
      EXPECT_EQ(count("WareHouses", id), 1);
      EXPECT_EQ(count("WareHouseLines", id), 1);
    } else {
      EXPECT_TRUE(ok(reply)) << reply.dump();
      EXPECT_EQ(count("WareHouses", id), 0);
      EXPECT_EQ(count("WareHouseLines", id), 0);
    }
  }
}

TEST_F(WarehouseRoutes, DeleteAndTaxFlagRefuseBadBodiesAndOtherShopsVouchers) {
  const std::string other = seed("Product", "P", 9, 1, "2025-03-01T00:00:00.000Z", "x", nullptr, "another-shop");
  for (const char* path : {"/warehouse/delete", "/warehouse/changeValidTax"}) {
    SCOPED_TRACE(path);
    // The same bodies go to both routes, but deletion is a DELETE request and the tax flag a PUT.
    auto send = [&](const TJson& body) {
      return std::string(path) == "/warehouse/delete" ? shop.del(path, body) : shop.put(path, body);
    };
    // The id is missing, empty, or a number instead of a text. On the tax route these bodies lack
    // validTax as well.
    for (const TJson& body : {TJson::object(), TJson{{"warehouseId", ""}}, TJson{{"warehouseId", 5}}})
      EXPECT_EQ(ms_of(send(body)), "Dữ liệu không hợp lệ") << body.dump();
    // validTax is there so that the body is valid for the tax route too; the refusal then comes
    // from the voucher lookup. A voucher of another shop is answered as one that does not exist.
    EXPECT_EQ(ms_of(send({{"warehouseId", other}, {"validTax", true}})), "Phiếu kho không tồn tại");
  }
  EXPECT_EQ(count("WareHouses", other), 1);
}

TEST_F(WarehouseRoutes, TaxFlagChangesOnlyOnItsFiveKinds) {
  const std::string check = seed("Check_Inventory", "CK", 81);
  const std::string rental = seed("Sell_Order", "R", 72);
  // The voucher is of a kind that may change its flag, so only the value can cause these refusals:
  // a number, a text that is no boolean, and null.
  for (const TJson& flag : {TJson(0), TJson("no"), TJson(nullptr)})
    EXPECT_EQ(ms_of(shop.put("/warehouse/changeValidTax", {{"warehouseId", check}, {"validTax", flag}})),
              "Dữ liệu không hợp lệ");
  EXPECT_EQ(ms_of(shop.put("/warehouse/changeValidTax", {{"warehouseId", rental}, {"validTax", false}})),
            "Chỉ phiếu kho loại Đổi tồn / Giảm tồn / Kiểm kê / Tạo tồn / Tắt tồn mới được thay đổi trạng thái thuế");
  // The text "FALSE" is taken as the boolean, whatever its capitals, and the answer carries a real
  // false.
  TJson reply = shop.put("/warehouse/changeValidTax", {{"warehouseId", check}, {"validTax", "FALSE"}});
  EXPECT_EQ(reply, (TJson{{"error", nullptr}, {"validTax", false}}));
  // Read back from the table: the accepted change is stored, and the refused voucher still has the
  // true it got without `seed` setting any flag.
  for (const auto& [id, flag] : {std::pair{check, false}, std::pair{rental, true}}) {
    auto row = select_row_by_pk(conn, "WareHouses", id);
    // The first test is for a query that failed, the second for a row that was not found.
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((**row)["validTax"], flag);
  }
}

TEST_F(WarehouseRoutes, DetailCarriesContactLinesWithProductsAndPayments) {
  insert("Contacts", {{"contactId", "K"}, {"fullName", "Lan"}, {"phone", "0901"}});
  // The id P1 must match the product that `seed` puts on its line, otherwise the detail would show
  // a null Product.
  insert("Products", {{"productId", "P1"}, {"productName", "Áo"}, {"classifyId", "C1"}, {"unitId", 0}});
  const std::string id = seed("Product", "P1", 9, 1, "2025-03-01T00:00:00.000Z", "phiếu", "K");
  // The opposite case: a voucher without a contact, whose line names a product that is not in
  // Products. The detail must still list the line, with null in both places.
  StockMovement lonely{.shopId = shop_id(), .type = 0};
  auto bare = write_stock_movement(conn, lonely, {StockMovementLine{.productId = "gone"}}, nullptr);
  ASSERT_TRUE(bare);

  TJson reply = shop.get("/warehouse/detailWareHouseOrder?warehouseId=" + id);
  ASSERT_TRUE(ok(reply)) << reply.dump();
  const TJson& order = reply["warehouseOrder"];
  EXPECT_EQ(order["warehouseId"], id);
  EXPECT_EQ(order["Contact"]["fullName"], "Lan");
  EXPECT_EQ(order["Contact"]["phone"], "0901");
  ASSERT_EQ(order["WareHouseLines"].size(), 1u);
  EXPECT_EQ(order["WareHouseLines"][0]["Product"]["productName"], "Áo");
  // No payment was written, and the field is then an empty array, not null.
  EXPECT_EQ(order["OrderPays"], TJson::array());

  reply = shop.get("/warehouse/detailWareHouseOrder?warehouseId=" + (*bare)["warehouseId"].get<std::string>());
  EXPECT_TRUE(reply["warehouseOrder"]["Contact"].is_null());
  EXPECT_TRUE(reply["warehouseOrder"]["WareHouseLines"][0]["Product"].is_null());
  // An id that finds nothing and a request without the id get different messages.
  EXPECT_EQ(ms_of(shop.get("/warehouse/detailWareHouseOrder?warehouseId=nope")), "Không tồn tại tài nguyên");
  EXPECT_EQ(ms_of(shop.get("/warehouse/detailWareHouseOrder")), "Dữ liệu không hợp lệ");
}

TEST_F(WarehouseRoutes, ListPagesNewestFirstWithFiltersAndCount) {
  std::vector<std::string> ids;
  // Days 01 to 25, with a zero added up to i = 8. Even i gives type 0 and action 13 (13 vouchers),
  // odd i gives type 1 and action 9 (12 vouchers).
  for (int i = 0; i < 25; ++i) {
    const std::string time = "2025-03-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "T00:00:00.000Z";
    ids.push_back(seed("Product", "P", i % 2 ? 9 : 13, i % 2, time, i == 3 ? "Nhập đồ chơi" : "phiếu"));
  }
  ids.push_back(seed("Product", "P", 9, 1, "2025-03-25T00:00:00.000Z"));  // same time as the newest: later stamp
  // Were this one to leak into the list, the total would be 27 and not 26.
  seed("Product", "P", 9, 1, "2025-03-25T00:00:00.000Z", "x", nullptr, "another-shop");

  auto ids_of = [](const TJson& reply) {
    std::vector<std::string> out;
    for (const auto& r : reply["records"]) out.push_back(r["warehouseId"]);
    return out;
  };
  TJson first = shop.get("/warehouse/listRecord");
  ASSERT_TRUE(ok(first)) << first.dump();
  EXPECT_EQ(first["countTotal"], 26);
  auto page1 = ids_of(first);
  // A page holds 20, so the 26 vouchers fill one page and leave 6 for the second.
  ASSERT_EQ(page1.size(), 20u);
  EXPECT_EQ(page1[0], ids[25]);
  EXPECT_EQ(page1[1], ids[24]);
  TJson second = shop.get("/warehouse/listRecord?page=2&requireCount=no");
  EXPECT_EQ(ids_of(second).size(), 6u);
  EXPECT_TRUE(second["countTotal"].is_null());
  // The largest 64-bit page number: multiplied by the page size it no longer fits in 64 bits, yet
  // the answer must be an empty page.
  EXPECT_EQ(shop.get("/warehouse/listRecord?page=9223372036854775807")["records"], TJson::array());

  struct Case {
    std::string query;
    int count;
  };
  // The extra voucher is of type 1 and action 9, which makes 12 + 1 = 13 for action=9, and its
  // code is NK13, the only match for nk13. type=2 with action=0 filters nothing. "do choi" finds
  // "đồ chơi" without its accents. Both time bounds are inclusive: from the 24th there are the
  // 24th and two on the 25th, up to the 2nd there are two.
  const Case filters[] = {{"type=0", 13},
                          {"type=2&action=0", 26},
                          {"action=9", 13},
                          {"textSearch=%20%C4%91%20", 26},
                          {"textSearch=do%20choi", 1},
                          {"textSearch=nk13", 1},
                          {"startTime=2025-03-24", 3},
                          {"endTime=2025-03-02T00:00:00.000Z", 2}};
  for (const auto& c : filters) {
    SCOPED_TRACE(c.query);
    TJson reply = shop.get("/warehouse/listRecord?" + c.query);
    EXPECT_EQ(reply["countTotal"], c.count) << reply.dump().substr(0, 300);
  }
  // requireCount accepted "no" above, but neither an empty value nor "YES" passes.
  for (const char* bad : {"page=0", "page=x", "requireCount=", "requireCount=YES", "startTime=bad", "type=a"})
    EXPECT_EQ(ms_of(shop.get(std::string("/warehouse/listRecord?") + bad)), "Dữ liệu không hợp lệ") << bad;
}

// Vouchers of one time and createdAt come newest written first, on every
// filter; one without a time leads, and in its time group one without a
// createdAt leads.
TEST_F(WarehouseRoutes, ListTiesKeepTheirOrder) {
  const std::string day = "2025-03-10T00:00:00.000Z", stamp = "2025-03-10T01:00:00.000Z";
  // The times are Json and not strings so that a row can hold null.
  struct Row {
    const char* id;
    Json time, created;
    int type;
  };
  const Row rows[] = {{"a", day, stamp, 1},
                      {"b", day, stamp, 0},
                      {"older", "2025-03-01T00:00:00.000Z", stamp, 1},
                      {"c", day, stamp, 1},
                      {"earlier", day, "2025-03-10T00:30:00.000Z", 1},
                      {"unstamped", day, nullptr, 0},
                      {"timeless", nullptr, stamp, 1}};
  // Inserted without the voucher writer, whose stamps never repeat: through it, equal createdAt
  // values could not arise.
  for (const Row& r : rows)
    insert("WareHouses", {{"warehouseId", r.id}, {"time", r.time}, {"createdAt", r.created}, {"type", r.type}});
  auto ids_of = [&](const std::string& query) {
    std::vector<std::string> out;
    TJson reply = shop.get("/warehouse/listRecord?" + query);
    EXPECT_TRUE(ok(reply)) << reply.dump();
    for (const auto& r : reply["records"]) out.push_back(r["warehouseId"]);
    return out;
  };
  using Ids = std::vector<std::string>;
  // No time comes first, then the group of the 10th: no stamp, then c, b, a in reverse order of
  // writing, then the 00:30 stamp. The 1st comes last.
  EXPECT_EQ(ids_of(""), (Ids{"timeless", "unstamped", "c", "b", "a", "earlier", "older"}));
  // The filter takes out b and unstamped, both of type 0, and the rest keep their places.
  EXPECT_EQ(ids_of("type=1"), (Ids{"timeless", "c", "a", "earlier", "older"}));
  // A time equal to the start is kept; a voucher without a time drops out.
  EXPECT_EQ(ids_of("startTime=2025-03-10T00:00:00.000Z"), (Ids{"unstamped", "c", "b", "a", "earlier"}));
}

// A page reads its vouchers' keys on the (shopId, time, createdAt) index,
// sorting at most the vouchers of one time; the count reads an index alone.
TEST(WarehouseListPlans, PagesReadTheTimeIndexAndCountsAnIndexAlone) {
  SyncedDb db(Json{{"shopId", "shop-1"}, {"shopName", "Shop"}});
  const Session session{"shop-1", "owner-1"};
  for (const MovementListQuery& query : {MovementListQuery{.page = 100}, MovementListQuery{.page = 100, .type = 1}}) {
    SCOPED_TRACE(query.type);
    // Must exist before the list is read, as it supplies the statements whose plans are checked
    // below.
    TableStatements statements(db.conn, "WareHouses");
    ASSERT_TRUE(list_movements(db.conn, session, query));
    const std::string keys = query_plan(db.conn, statements.starting_with("SELECT rowid FROM"));
    EXPECT_NE(keys.find("INDEX WareHouses_shopId_time_createdAt (shopId=?)"), std::string::npos) << keys;
    // SQLite writes this text when it sorts the whole result. A sort of only the last terms,
    // within one time, is worded differently and passes.
    EXPECT_EQ(keys.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << keys;
    const std::string count = query_plan(db.conn, statements.starting_with("SELECT COUNT(*)"));
    // A covering index holds every column the count needs, so the table itself is not read.
    EXPECT_NE(count.find("USING COVERING INDEX"), std::string::npos) << count;
  }
}

}  // namespace

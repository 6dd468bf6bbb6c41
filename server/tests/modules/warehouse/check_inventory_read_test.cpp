// Stock checks through HTTP once taken: cancel and delete rules, the detail
// with its products and refreshed stock, and the list with its counts.
#include "check_inventory_fixture.hpp"
#include "db_fixture.hpp"
#include "modules/warehouse/check_inventory_list.hpp"
#include "query_plan.hpp"

namespace mirel::test {
namespace {

using F = StoreFilter;

// The refusals are compared as whole JSON replies, so any extra key or changed letter in the
// message fails the test. One text answers both an unknown id and a check saved by another
// employee.
const TJson kNotExist = refusal("Không tồn tại đơn hàng");
const TJson kStatusInvalid = refusal("Không thể cập nhật đơn hàng ở trạng thái hiện tại");

// One check in progress goes through refused delete, foreign owner, cancel and delete. The steps
// build on each other, so moving one changes what the later replies should be.
TEST(CheckInventoryEnd, CancelAndDeleteRules) {
  CheckShop shop;
  const std::string tea = shop.stocked("Trà", 10);
  // Status 2 is a check still in progress. The line counts 4 where the app showed 10, so any stock
  // movement would be seen as a stock other than 10 further down.
  TJson saved = shop.created(check_body(2, {check_line(tea, 4, 10)}));
  const std::string id = saved["checkId"];
  EXPECT_EQ(shop.del("/checkInventory/delete", {{"checkId", id}}),
            refusal("Phiếu kiểm kê đang xử lý, không thể xóa. Vui lòng hoàn thành hoặc hủy phiếu trước khi xóa."));
  // The refused delete must leave the check in place, and the detail route still finding it shows
  // that.
  EXPECT_TRUE(ok(shop.get("/checkInventory/detailOrder?checkId=" + id)));

  // Only the employee who saved it may cancel or delete it.
  shop.update("CheckInventories", {{"employeeId", "someone-else"}}, {F::Eq("checkId", id)});
  EXPECT_EQ(shop.post("/checkInventory/cancel", {{"checkId", id}}), kNotExist);
  EXPECT_EQ(shop.del("/checkInventory/delete", {{"checkId", id}}), kNotExist);
  EXPECT_TRUE(ok(shop.get("/checkInventory/detailOrder?checkId=" + id))) << "the detail shows anyone's check";
  // Ownership goes back to the session's user, since the cancel below would otherwise be refused
  // like the one above.
  shop.update("CheckInventories", {{"employeeId", shop.session.ownerId}}, {F::Eq("checkId", id)});

  EXPECT_EQ(shop.post("/checkInventory/cancel", {{"checkId", id}}), TJson({{"error", nullptr}}));
  Json row = shop.check_row(id);
  EXPECT_EQ(row["status"], 3);
  // Cancelling changes the status but leaves both times as they were when the check was saved.
  EXPECT_EQ(row["changeStatusTime"], saved["changeStatusTime"]);
  EXPECT_EQ(row["trackingTime"], saved["trackingTime"]);
  EXPECT_EQ(shop.post("/checkInventory/cancel", {{"checkId", id}}), kStatusInvalid);
  // Neither saving a check in progress nor cancelling it moves stock: tea stays at 10 and no
  // voucher is written.
  EXPECT_EQ(shop.stock(tea), 10);
  EXPECT_TRUE(shop.check_vouchers().empty());

  // The bodies are an array, an empty id, a number as id and an object without the key. Both
  // routes answer them with the validation message, not with the one for an unknown check.
  for (const TJson& body : {TJson::array(), TJson{{"checkId", ""}}, TJson{{"checkId", 5}}, TJson::object()}) {
    EXPECT_EQ(shop.del("/checkInventory/delete", body), refusal(kValidateMessage)) << body;
    EXPECT_EQ(shop.post("/checkInventory/cancel", body), refusal(kValidateMessage)) << body;
  }
  // The same id that was refused while in progress can be deleted once cancelled; a second delete
  // then finds no row.
  EXPECT_EQ(shop.del("/checkInventory/delete", {{"checkId", id}}), TJson({{"error", nullptr}}));
  EXPECT_TRUE(shop.check_row(id).is_null());
  EXPECT_EQ(shop.del("/checkInventory/delete", {{"checkId", id}}), kNotExist);

  // A completed check goes with its lines; its stock and vouchers stay.
  TJson done = shop.created(check_body(1, {check_line(tea, 4, 10)}));
  EXPECT_TRUE(ok(shop.del("/checkInventory/delete", {{"checkId", done["checkId"]}})));
  EXPECT_TRUE(shop.rows("CheckInventories").empty());
  EXPECT_EQ(shop.stock(tea), 4);
  EXPECT_EQ(shop.check_vouchers().size(), 1u);
}

TEST(CheckInventoryDetail, ProductsOfTheLinesAndTheStockOfTheMoment) {
  CheckShop shop;
  const std::string tea = shop.stocked("Trà", 10);
  const std::string gone = shop.stocked("Bánh", 2);
  // Both lines are saved while their products exist. Afterwards the stock of one changes and the
  // other product is removed from the store, so the detail must cope with a line whose product is
  // gone.
  TJson saved = shop.created(check_body(2, {check_line(tea, 4, 10), check_line(gone, 1, 2)}));
  shop.set_product(tea, {{"noInventory", 7}});
  DbConn conn = shop.db();
  ASSERT_TRUE(delete_rows(conn, "Products", {F::Eq("productId", gone)}));

  TJson reply = shop.get("/checkInventory/detailOrder?checkId=" + saved["checkId"].get<std::string>());
  ASSERT_TRUE(ok(reply)) << reply.dump();
  // This refers into reply, as product does below. Both must be read before reply is assigned
  // again for the completed check.
  const TJson& lines = reply["checkInventory"]["lines"];
  ASSERT_EQ(lines.size(), 2u);
  // For a check in progress the detail puts the present stock, 7, in place of the 10 saved with
  // the line.
  EXPECT_EQ(lines[0]["appInventory"], 7);
  const TJson& product = lines[0]["Product"];
  // The size and the first and last key pin the shape of the product object, so adding or dropping
  // a product field in the reply means changing this number.
  EXPECT_EQ(product.size(), 66u);
  EXPECT_EQ(keys_in_order(product).front(), "productId");
  EXPECT_EQ(keys_in_order(product).back(), "debtGoodsFromSeller");
  EXPECT_EQ(product["productName"], "Trà");
  EXPECT_EQ(keys_in_order(lines[0]).back(), "Product");
  EXPECT_TRUE(lines[1]["appInventory"].is_null());
  // A deleted product still gives an object with the same 66 keys, each of them null, so a client
  // can read its fields without testing for the object.
  EXPECT_EQ(lines[1]["Product"].size(), 66u);
  for (const auto& [key, value] : lines[1]["Product"].items()) EXPECT_TRUE(value.is_null()) << key;
  EXPECT_EQ(shop.check_row(saved["checkId"])["lines"][0]["appInventory"], 10) << "the store keeps what was counted";

  // A completed check shows what it was counted against.
  TJson done = shop.created(check_body(1, {check_line(tea, 5, 7)}));
  // The stock moves after completion to tell the two numbers apart: the line keeps the 7 it was
  // saved with, while the nested Product shows the present 9.
  shop.set_product(tea, {{"noInventory", 9}});
  reply = shop.get("/checkInventory/detailOrder?checkId=" + done["checkId"].get<std::string>());
  EXPECT_EQ(reply["checkInventory"]["lines"][0]["appInventory"], 7);
  EXPECT_EQ(reply["checkInventory"]["lines"][0]["Product"]["noInventory"], 9);

  EXPECT_EQ(shop.get("/checkInventory/detailOrder?checkId=nothing"), kNotExist);
  EXPECT_EQ(shop.get("/checkInventory/detailOrder?checkId="), refusal(kValidateMessage));
  EXPECT_EQ(shop.get("/checkInventory/detailOrder"), refusal(kValidateMessage));
}

// The data is 21 completed checks, one in progress and one cancelled, 23 in all. With 20 records
// to a page, 21 is the smallest number that gives the default list a second page.
TEST(CheckInventoryList, CountsPerStatusOnTheFirstPageOnly) {
  CheckShop shop;
  const std::string tea = shop.stocked("Trà", 10);
  const std::string milk = shop.stocked("Sữa", 3);
  // Each count equals the stock, so tea stays at 10 through all 21 checks, and the stock asserted
  // for the check in progress relies on that.
  for (int i = 0; i < 21; ++i) shop.created(check_body(1, {check_line(tea, 10, 10), check_line(milk, 3, 3)}));
  TJson saved = shop.created(check_body(2, {check_line(tea, 1, 4)}, {{"note", "Kho sau"}}));
  TJson cancelled = shop.created(check_body(2, TJson::array()));
  ASSERT_TRUE(ok(shop.post("/checkInventory/cancel", {{"checkId", cancelled["checkId"]}})));

  TJson first = shop.get("/checkInventory/list");
  ASSERT_TRUE(ok(first)) << first.dump();
  EXPECT_EQ(keys_in_order(first),
            (std::vector<std::string>{"error", "records", "countTotal", "meta", "countDataByStatus"}));
  EXPECT_EQ(first["records"].size(), 20u);
  EXPECT_EQ(first["records"][0]["checkCode"], "KK21") << "newest first";
  EXPECT_EQ(first["countTotal"], 21);
  // The default list is status 1, and totalNoProduct is 21 checks of 2 products, 42. Comparing the
  // dumped text also fixes the key order and the number being written as 42.0.
  EXPECT_EQ(first["meta"].dump(), R"({"total":21,"status":1,"totalNoProduct":42.0})");
  EXPECT_EQ(first["countDataByStatus"], TJson({{"0", 23}, {"1", 21}, {"2", 1}, {"3", 1}}));

  TJson second = shop.get("/checkInventory/list?page=2");
  EXPECT_EQ(second["records"].size(), 1u);
  EXPECT_EQ(second["records"][0]["checkCode"], "KK1");
  EXPECT_TRUE(second["countTotal"].is_null());
  EXPECT_TRUE(second["meta"].is_null());
  EXPECT_TRUE(second["countDataByStatus"].is_null());
  // This is the largest signed 64-bit number. Multiplying it by the page size would overflow, yet
  // the reply must be an ordinary empty page.
  TJson far = shop.get("/checkInventory/list?page=9223372036854775807");
  ASSERT_TRUE(ok(far)) << far.dump();
  EXPECT_TRUE(far["records"].empty());
  // A fraction is cut, not rounded: 1.9 gives the 20 records of page 1, where page 2 would give 1.
  EXPECT_EQ(shop.get("/checkInventory/list?page=1.9")["records"].size(), 20u);
  for (const char* bad : {"page=0", "page=-1", "page=abc", "status=x", "startTime=yesterday"})
    EXPECT_EQ(shop.get(std::string("/checkInventory/list?") + bad), refusal(kValidateMessage)) << bad;

  // Status 0 asks for every status. Its meta holds just the total, as it does for status 3, while
  // statuses 1 and 2 also carry their status and totalNoProduct.
  TJson all = shop.get("/checkInventory/list?status=0");
  EXPECT_EQ(all["meta"].dump(), R"({"total":23})");
  EXPECT_EQ(all["countTotal"], 23);
  EXPECT_EQ(shop.get("/checkInventory/list?status=3")["meta"].dump(), R"({"total":1})");
  // A status no check has gives null totals instead of 0, but the counts per status are still
  // filled, as they do not depend on the status asked for.
  TJson none = shop.get("/checkInventory/list?status=7");
  EXPECT_TRUE(none["records"].empty());
  EXPECT_TRUE(none["countTotal"].is_null());
  EXPECT_EQ(none["meta"].dump(), R"({"total":null})");
  EXPECT_EQ(none["countDataByStatus"]["1"], 21);

  // The check in progress shows the stock of the moment where it is not 0.
  TJson in_progress = shop.get("/checkInventory/list?status=2");
  EXPECT_EQ(in_progress["meta"].dump(), R"({"total":1,"status":2,"totalNoProduct":1.0})");
  EXPECT_EQ(in_progress["records"][0]["lines"][0]["appInventory"], 10);
  // With the present stock at 0 the line falls back to the 4 saved with it, where a moment before
  // it showed 10.
  shop.set_product(tea, {{"noInventory", 0}});
  EXPECT_EQ(shop.get("/checkInventory/list?status=2")["records"][0]["lines"][0]["appInventory"], 4);

  const std::string filter_other = url_encode(TJson{{"employee", {"someone-else"}}}.dump());
  TJson by_other = shop.get("/checkInventory/list?status=0&filter=" + filter_other);
  EXPECT_TRUE(by_other["records"].empty());
  // The filter narrows the counts per status too, not just the records.
  EXPECT_EQ(by_other["countDataByStatus"]["0"], 0);
  // Milk is on the 21 completed checks alone, so this count shows that the filter looks at the
  // products of the lines.
  const std::string filter_milk = url_encode(TJson{{"productIds", {milk}}}.dump());
  EXPECT_EQ(shop.get("/checkInventory/list?status=0&filter=" + filter_milk)["countTotal"], 21);
  // A filter that cannot be parsed as JSON is ignored, not refused, so all 23 come back.
  EXPECT_EQ(shop.get("/checkInventory/list?status=0&filter=%7Bnot-json")["countTotal"], 23);
  // The note was saved as "Kho sau", so the match does not depend on case.
  EXPECT_EQ(shop.get("/checkInventory/list?status=0&textSearch=" + url_encode("kho sau"))["countTotal"], 1);
  EXPECT_EQ(shop.get("/checkInventory/list?status=0&textSearch=" + url_encode(" k "))["countTotal"], 23);
}

// Checks of one time and createdAt keep the order the list has always given
// them: of one status newest written first, of every status by status, then
// as written; one without a time leads, and in its time group one without
// a createdAt.
TEST(CheckInventoryList, TiesKeepTheirOrder) {
  // The rows go straight into the store, so that times can be equal or null and the order of
  // writing is known: a, b, x, y, z, w, old.
  CheckShop shop;
  const std::string day = "2025-03-10T00:00:00.000Z", stamp = "2025-03-10T01:00:00.000Z";
  struct Row {
    const char* id;
    int status;
    Json time, created;
  };
  const Row rows[] = {{"a", 1, day, stamp},      {"b", 2, day, stamp}, {"x", 1, day, stamp},
                      {"y", 3, day, stamp},      {"z", 1, day, nullptr}, {"w", 2, nullptr, stamp},
                      {"old", 1, "2025-03-01T00:00:00.000Z", stamp}};
  for (const Row& r : rows)
    shop.insert("CheckInventories", {{"checkId", r.id},
                                     {"shopId", shop.session.shopId},
                                     {"status", r.status},
                                     {"time", r.time},
                                     {"changeStatusTime", day},
                                     {"createdAt", r.created}});
  // The lambda uses EXPECT_TRUE because ASSERT_TRUE returns without a value and cannot be used in
  // a function that returns one.
  auto ids_of = [&](const std::string& query) {
    std::vector<std::string> out;
    TJson reply = shop.get("/checkInventory/list?" + query);
    EXPECT_TRUE(ok(reply)) << reply.dump();
    for (const TJson& r : reply["records"]) out.push_back(r["checkId"]);
    return out;
  };
  using Ids = std::vector<std::string>;
  // For status 1, z leads as it has no createdAt, x comes before a because it was written later,
  // and old has the earlier time.
  EXPECT_EQ(ids_of(""), (Ids{"z", "x", "a", "old"}));
  // Here w leads without a time. Within the shared day z comes first, then status 1 as written (a,
  // x), then b with status 2 and y with status 3, and old closes the list.
  EXPECT_EQ(ids_of("status=0"), (Ids{"w", "z", "a", "x", "b", "y", "old"}));
}

// The first status's pages read their keys on (shopId, status, time,
// createdAt, noProduct) and the counts read it alone; every status reads
// (shopId, time, createdAt, status). At most the checks of one time are
// sorted.
TEST(CheckInventoryList, PagesAndCountsReadTheirIndexes) {
  SyncedDb db(Json{{"shopId", "shop-1"}, {"shopName", "Shop"}});
  const Session session{"shop-1", "owner-1"};
  struct Case {
    std::int64_t status;
    const char* keys;
  };
  const Case cases[] = {
      {1, "COVERING INDEX CheckInventories_shopId_status_time_createdAt_noProduct (shopId=? AND status=?)"},
      {0, "COVERING INDEX CheckInventories_shopId_time_createdAt_status (shopId=?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The second pass asks for a page far into the list, since a deep page must use the same index
    // as the first.
    for (std::int64_t page : {1, 100}) {
      TableStatements statements(db.conn, "CheckInventories");
      ASSERT_TRUE(list_check_inventories(db.conn, session, CheckListQuery{.page = page, .status = c.status}));
      const std::string keys = query_plan(db.conn, statements.starting_with("SELECT rowid FROM"));
      EXPECT_NE(keys.find(c.keys), std::string::npos) << keys;
      // SQLite writes this exact text when it sorts the whole result. A sort of just the trailing
      // terms is worded differently, so it passes, which allows the sorting within one time.
      EXPECT_EQ(keys.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << keys;
      // The counts are read for the first page alone, so page 100 has no such statement to look
      // up.
      if (page != 1) continue;
      // The counts cover every status even when one is asked for, which is why the expected plan
      // is bound by shopId alone.
      const std::string counts = query_plan(db.conn, statements.starting_with("SELECT \"status\", COUNT(*)"));
      EXPECT_NE(counts.find("COVERING INDEX CheckInventories_shopId_status_time_createdAt_noProduct (shopId=?)"),
                std::string::npos)
          << counts;
    }
  }
}

}  // namespace
}  // namespace mirel::test

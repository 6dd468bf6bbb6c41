// The events the import status operations raise, watched through a
// recording listener table: the payload of a receipt, and the order of the
// two events of a completion with recall. Nothing is committed. The
// transactions take the write lock at their start: the running server's own
// duties (its first planner statistics, checkpoints) may commit while the
// test reads, and a transaction that read before such a commit could not
// write after it.
#include <gtest/gtest.h>

#include "event_recorder.hpp"
#include "import_fixture.hpp"
#include "modules/import_export/import_recall_route.hpp"
#include "modules/import_export/import_status_route.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

TEST(ImportStatusEvents, ReceiptPayloadAndRecallEventOrder) {
  ImportShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string rice = shop.add_product("Gạo");
  shop.update("Products", {{"noInventory", 4}}, {StoreFilter::Eq("productId", rice)});
  const std::string supplier = shop.add_supplier("Nhà", "0900000061");
  const std::string id = shop.create_order(shop.order_body(supplier, {{beer, 2, 10}}, 5))["orderId"];
  DbConn conn = shop.db();
  Session session{shop.session.shopId, shop.session.ownerId};

  {
    auto tx = Transaction::begin_immediate(conn);
    ASSERT_TRUE(tx) << tx.error().text();
    recorded_events().clear();
    ImportStatusBody body{id, 1, 10, "cash", std::nullopt};
    auto updated = update_import_order_status(conn, session, body, kRecorder);
    ASSERT_TRUE(updated) << updated.error().text();
    ASSERT_EQ(recorded_events().size(), 1u);
    const auto& [name, payload] = recorded_events()[0];
    EXPECT_EQ(name, "Change_Status_Import_Order");
    std::vector<std::string> keys;
    for (const auto& [key, value] : payload.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"shop", "importOrder", "moneyPay", "employeeId", "mapProducts", "shopId",
                                              "newStatus", "oldStatus", "time", "typeOfMoneyId", "customer",
                                              "mapDataClassifies", "contextData"}));
    EXPECT_EQ(payload["oldStatus"], 2);
    EXPECT_EQ(payload["newStatus"], 1);
    EXPECT_EQ(payload["moneyPay"], 10);
    // The order shows its new status but the money as loaded.
    EXPECT_EQ(payload["importOrder"]["status"], 1);
    EXPECT_EQ(payload["importOrder"]["moneyPay"], 5);
    EXPECT_EQ(payload["customer"]["contactId"], supplier);
    EXPECT_EQ(payload["contextData"], (Json{{"shopId", session.shopId}, {"employeeId", session.ownerId}}));
  }
  {
    auto tx = Transaction::begin_immediate(conn);
    ASSERT_TRUE(tx) << tx.error().text();
    recorded_events().clear();
    ImportRecallBody body{id, 0, nullptr, std::nullopt,
                          Json::array({{{"productId", rice}, {"itemQuantity", 1}, {"price", 3}}})};
    auto done = complete_import_order_with_recall(conn, session, body, kRecorder);
    ASSERT_TRUE(done) << done.error().text();
    ASSERT_EQ(recorded_events().size(), 2u);
    EXPECT_EQ(recorded_events()[0].name, "Create_Return_Import");
    EXPECT_EQ(recorded_events()[1].name, "Change_Status_Import_Order");
    const Json& ret = recorded_events()[0].payload["returnImport"];
    EXPECT_EQ(ret["extraInfo"], (Json{{"moneyFromRecall", 3}, {"referId", id}, {"referName", "Import_Order"}}));
    EXPECT_EQ(recorded_events()[1].payload["importOrder"]["extraInfo"]["returnImportId"], ret["orderId"]);
  }
}

}  // namespace

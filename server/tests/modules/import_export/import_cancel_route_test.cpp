// POST /importOrder/order/cancel through a real server: the refusals in
// their order with nothing written, and the removal of the order's books
// with their money-source moves and "Delete_Import_Order" shift lines,
// kept when the supplier's debt carries a payment.
#include <gtest/gtest.h>

#include "import_fixture.hpp"
#include "text/json_fields.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

// Drives the cancel route against seeded orders and reads the tables back afterwards. CancelShop
// adds the post itself, a way to plant CashBooks and PayBooks rows that refer to an order, and a
// count of those rows. The first test sends refused requests to one order whose state is changed
// step by step, then lets the cancel through once the supplier is inactive. The second cancels an
// order with several books and follows the money into the shop's sources and the shift lines.
struct CancelShop : ImportShop {
  TJson cancel(const TJson& body) { return post("/importOrder/order/cancel", body); }
  void add_book(std::string_view table, const std::string& order_id, Json extra) {
    Json row = {{"shopId", session.shopId}, {"referFromId", order_id}, {"referFromName", "Import_Order"}};
    // Fields in extra are written last, so a caller can also replace the shop or the reference set
    // above.
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    insert(table, row);
  }
  std::size_t books(const std::string& order_id) {
    return rows("CashBooks", {F::Eq("referFromId", order_id)}).size() +
           rows("PayBooks", {F::Eq("referFromId", order_id)}).size();
  }
};

TEST(ImportCancelRoute, RefusesInOrderAndWritesNothing) {
  CancelShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string supplier = shop.add_supplier("Nhà", "0900000041");
  const std::string id = shop.create_order(shop.order_body(supplier, {{beer, 1, 10}}))["orderId"];
  const std::string ret = shop.create_order(shop.order_body(supplier, {{beer, 1, 10}}))["orderId"];
  // A return is marked by kindOfOrder -1. It is refused below although its own books and supplier
  // would not stand in the way.
  shop.set_order(ret, {{"kindOfOrder", -1}, {"status", 7}});
  shop.add_book("CashBooks", id, {{"type", 2}, {"amount", 10}, {"typeOfMoneyId", "cash"}});
  // The same text serves as the order's changeStatusTime and as the time of a request below: a
  // time equal to the current one is refused, so the new one has to be strictly later.
  const std::string stamp = time_from_now(-5);
  shop.set_order(id, {{"changeStatusTime", stamp}});

  struct Case {
    Json order_change;
    TJson body;
    std::string message;
  };
  const Case cases[] = {
      {Json::object(), {{"orderId", ""}}, kValidateMessage},
      {Json::object(), {{"orderId", id}, {"time", "abc"}}, kValidateMessage},
      {Json::object(), {{"orderId", "none"}}, "Không tồn tại đơn hàng"},
      {{{"extraInfo", {{"returnImportId", "r"}}}},
       {{"orderId", id}},
       "Vui lòng hủy các đơn Trả Hàng của giao dịch này trước khi thực hiện Hủy đơn!"},
      {{{"extraInfo", Json::object()}, {"returnLevel", 2}},
       {{"orderId", id}},
       "Vui lòng hủy các đơn Trả Hàng của giao dịch này trước khi thực hiện Hủy đơn!"},
      {{{"returnLevel", 0}},
       {{"orderId", id}, {"time", stamp}},
       "Thời gian chuyển trạng thái đơn cần muộn hơn thời gian của trạng thái hiện tại"},
      {{{"status", 3}}, {{"orderId", id}}, "Sai trạng thái đơn hàng"},
      // Only an import in status 1 or 2 is cancelled.
      {{{"status", 5}}, {{"orderId", id}}, "Trạng thái đơn hàng không hợp lệ"},
      {Json::object(), {{"orderId", ret}}, "Trạng thái đơn hàng không hợp lệ"},
  };
  for (const Case& c : cases) {
    // Changes pile up on the one order, since a case keeps what earlier cases stored unless it
    // resets it. That is why extraInfo is emptied before returnLevel 2 is tried, and returnLevel
    // is back at 0 before the time is tested.
    if (!c.order_change.empty()) shop.set_order(id, c.order_change);
    const auto before = shop.written_counts();
    const std::size_t books = shop.books(id);
    const TJson reply = shop.cancel(c.body);
    EXPECT_EQ(reply["error"], "ERROR") << c.body.dump();
    EXPECT_EQ(reply["ms"], c.message) << c.body.dump();
    EXPECT_EQ(shop.written_counts(), before);
    EXPECT_EQ(shop.books(id), books);
  }

  // A paid debt blocks the cancel while the supplier is active.
  shop.set_order(id, {{"status", 2}});
  // The 200 in paid is what blocks the cancel. The other test seeds the same kind of row with paid
  // 0, and there the order is cancelled.
  shop.add_book("PayBooks", id, {{"type", 1}, {"aliveStatus", 1}, {"paid", 200}});
  EXPECT_EQ(shop.cancel({{"orderId", id}})["ms"],
            "Đơn này đã có lịch sử trả nợ nên không thể hủy. Vui lòng hủy lịch sử trả nợ của đơn này trước khi thực "
            "hiện Hủy đơn!");
  // Once the supplier is gone the order is cancelled and keeps its books.
  shop.update("Contacts", {{"active", false}}, {F::Eq("contactId", supplier)});
  const std::size_t books = shop.books(id);
  EXPECT_EQ(shop.cancel({{"orderId", id}})["error"], nullptr);
  EXPECT_EQ(shop.order_row(id)["status"], 3);
  EXPECT_EQ(shop.books(id), books);
}

TEST(ImportCancelRoute, RemovesTheBooksAndMovesTheMoneySourcesBack) {
  CancelShop shop;
  const std::string beer = shop.add_product("Bia");
  const std::string supplier = shop.add_supplier("Nhà", "0900000042");
  const std::string id = shop.create_order(shop.order_body(supplier, {{beer, 1, 10}}))["orderId"];
  const std::string other = shop.create_order(shop.order_body(supplier, {{beer, 1, 10}}))["orderId"];
  // The whole map is replaced after both orders exist, so M starts at exactly 1000 and N has no
  // entry yet.
  shop.set_shop({{"mapSourceMoney", {{"M", 1000}}}});
  shop.insert("Shifts", {{"shopId", shop.session.shopId}, {"employeeId", shop.session.ownerId}, {"isClosed", false}});
  shop.add_book("CashBooks", id, {{"type", 2}, {"amount", 300}, {"typeOfMoneyId", "M"}});
  shop.add_book("CashBooks", id, {{"type", 1}, {"amount", 500}, {"typeOfMoneyId", "\"N\""}});
  // This book names no money type. It is removed with the others but moves no source and leaves no
  // shift line.
  shop.add_book("CashBooks", id, {{"type", 2}, {"amount", 7}});
  shop.add_book("PayBooks", id, {{"type", 1}, {"aliveStatus", 1}, {"paid", 0}});
  shop.add_book("CashBooks", other, {{"type", 2}, {"amount", 1}, {"typeOfMoneyId", "M"}});

  TJson reply = shop.cancel({{"orderId", id}});
  ASSERT_EQ(reply["error"], nullptr) << reply.dump();
  EXPECT_EQ(reply.size(), 2u);
  EXPECT_EQ(shop.books(id), 0u);
  EXPECT_EQ(shop.books(other), 1u);
  const Json sources = shop.shop_row()["mapSourceMoney"];
  // A type 2 book is added back and a type 1 book is taken off: M goes from 1000 to 1300, and the
  // missing N starts at 0 and ends at -500. The book of the other order would show up here as
  // 1301.
  EXPECT_DOUBLE_EQ(sources["M"].get<double>(), 1300);
  EXPECT_DOUBLE_EQ(sources["N"].get<double>(), -500);
  std::vector<std::pair<Json, Json>> lines;
  for (const Json& line : shop.rows("ShiftLines", {F::Eq("action", "Delete_Import_Order")}))
    lines.emplace_back(line["typeOfMoneyId"], line["amount"]);
  // The shift lines carry the same signed amounts, in the order of the books. The quoted "N" stays
  // as it was stored in the book, while the sources map above uses the bare N as its key.
  EXPECT_EQ(lines, (std::vector<std::pair<Json, Json>>{{"M", 300}, {"\"N\"", -500}}));
  const Json order = shop.order_row(id);
  EXPECT_EQ(order["status"], 3);
  // The request gave no time, so the one in the answer must be the one recorded for status 3.
  EXPECT_EQ(order["trackingTime"]["3"], reply["time"]);
}

}  // namespace

// An order's lines edited at each status and then completed, over HTTP: the
// tax lines it books equal those of a twin sale rung up at once with the
// final lines, and the stock it moved (the products' counts and the stock
// voucher lines) equals what the final lines take, for a combo and for a
// complex product added by the edit.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "modules/events/warehouse.hpp"
#include "made_goods.hpp"
#include "tax_line_text.hpp"

using namespace mirel;
using namespace mirel::test;

namespace line_breakdown_edits_test {

constexpr const char* kSentTime = "2024-05-07T02:40:00.000Z";
constexpr const char* kDoneTime = "2024-05-07T02:50:00.000Z";

struct EditShop : CreateShop {
  std::string customer = create_contact({{"fullName", "Anh Nam"}, {"phone", "0987654321"}});
  std::string tea = product("Trà", 100, 4000, {{"vatRate", 8}});
  std::string milk = product("Sữa", 100, 3000, {{"vatRate", 8}, {"price", 6000}});
  std::string fruit = product("Xoài", 100, 5000, {{"vatRate", 8}, {"price", 9000}});
  // Made of two milks and one mango; its own stock is not kept.
  std::string smoothie = made_product(*this, "Sinh tố", 2, {{milk, 2}, {fruit, 1}});
  // A combo of one tea and one smoothie, sold at 90,000.
  std::string combo = made_product(*this, "Combo", 4, {{tea, 1}, {smoothie, 1}});

  EditShop() { open_tax_data(*this); }

  // A sale of `lines` whose fulfilment leaves it at `status` (2, 4 or 5).
  std::string ring_up(const std::vector<TJson>& lines, int status) {
    TJson extra = TJson::object();
    if (status == 4) extra = {{"orderType", 2}, {"transportFee", 0}};
    if (status == 2) extra = {{"orderType", 3}};
    const TJson order = created(sale(customer, lines, extra));
    EXPECT_EQ(order.value("statusOfOrder", -1), status);
    return order.value("orderId", "");
  }
  void edit(const std::string& order, const std::vector<TJson>& lines) {
    const TJson answer = put("/sellOrder/update", edit_body(order, customer, lines));
    EXPECT_TRUE(ok(answer)) << answer.dump();
  }
  // The order moved to `status`; completed, with the rest of its total paid.
  void move(const std::string& order, int status) {
    TJson body = {{"orderId", order}, {"statusOfOrder", status}, {"time", status == 5 ? kDoneTime : kSentTime}};
    if (status == 5) {
      const Json stored = order_row(order);
      const double pay = number_of(stored, "netAmount") - number_of(stored, "moneyPay");
      body["moneyPay"] = pay;
      body["moneyFromCustomer"] = pay;
      body["typeOfMoneyId"] = kCashMoney;
    }
    const TJson answer = post("/sellOrder/updateStatus", body);
    EXPECT_TRUE(ok(answer)) << answer.dump();
  }

  // "product quantity amount vat money stock" of the order's tax lines, sorted.
  std::vector<std::string> tax_lines(const std::string& order) {
    return tax_line_texts(rows("TaxLines", {StoreFilter::Eq("referFromId", order)}), true);
  }
  // Product -> goods out less goods in, over the order's stock vouchers.
  std::map<std::string, double> voucher_moves(const std::string& order) {
    std::map<std::string, double> out;
    for (const Json& v : rows("WareHouses", {StoreFilter::Eq("referFromId", order)}))
      for (const Json& l : rows("WareHouseLines", {StoreFilter::Eq("warehouseId", v.value("warehouseId", ""))})) {
        const double q = number_of(l, "quantity") * (l.value("type", 0) == kGoodsOut ? 1 : -1);
        out[l.value("productId", "")] += q;
      }
    std::erase_if(out, [](const auto& entry) { return entry.second == 0; });
    return out;
  }
  std::map<std::string, double> stock() {
    return {{tea, stock_of(tea)}, {milk, stock_of(milk)}, {fruit, stock_of(fruit)}};
  }
};

TEST(LineBreakdownEdits, EditsAtEveryStatusBookWhatTheFinalLinesBook) {
  struct Case {
    const char* what;
    int status;  // the status the edit is made at
    bool combo;  // the edit adds the combo, else the smoothie
  };
  const Case cases[] = {
      {"combo added to a delivery", 4, true},        {"smoothie added to a delivery", 4, false},
      {"combo added to a confirmed order", 2, true}, {"smoothie added to a completed sale", 5, false},
      {"combo added to a completed sale", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditShop shop;
    const std::map<std::string, double> before = shop.stock();
    const TJson added = c.combo ? CreateShop::line(shop.combo, 1, 90000) : CreateShop::line(shop.smoothie, 2, 25000);
    const std::vector<TJson> first = {CreateShop::line(shop.tea, 1, 10000)};
    const std::vector<TJson> last = {CreateShop::line(shop.tea, 1, 10000), added};

    const std::string order = shop.ring_up(first, c.status);
    shop.edit(order, last);
    if (c.status == 2) shop.move(order, 4);
    if (c.status != 5) shop.move(order, 5);
    const std::map<std::string, double> after_edit = shop.stock();

    const std::string twin = shop.ring_up(last, 5);
    const std::vector<std::string> booked = shop.tax_lines(twin);
    ASSERT_FALSE(booked.empty());
    EXPECT_EQ(shop.tax_lines(order), booked);
    EXPECT_EQ(shop.voucher_moves(order), shop.voucher_moves(twin));
    // The twin took from the stock what the edited order took.
    for (const auto& [id, count] : shop.stock())
      EXPECT_EQ(before.at(id) - after_edit.at(id), after_edit.at(id) - count) << id;
  }
}

}  // namespace line_breakdown_edits_test

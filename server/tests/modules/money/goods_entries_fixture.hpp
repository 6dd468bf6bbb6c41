#pragma once
// A real server with a set-up shop for the hand-kept goods-debt routes:
// products with stock and goods-debt entries seeded straight into its
// database, and readers of what the routes and the listeners wrote.
#include <string>

#include "paybook_fixture.hpp"
#include "text/time.hpp"

namespace mirel::test {

inline const TJson kOutOfStock = refusal("Sản phẩm hết hàng");

// A time the given minutes from the real clock (the server runs on it).
inline std::string minutes_from_now(int minutes) {
  return millis_to_iso_text(get_now_millis() + std::int64_t{minutes} * 60'000);
}

struct GoodsShop : PayBookShop {
  // An active product of the shop with one unit, keeping stock unless
  // `fields` says otherwise.
  std::string seed_product(const std::string& name, double stock, const Json& fields = Json::object()) {
    Json record = {{"shopId", session.shopId},
                   {"productName", name},
                   {"classifyId", "c-" + name},
                   {"unitId", 0},
                   {"ratioToBaseUnit", 1},
                   {"units", Json::parse(R"([{"id": 0, "label": "Cái", "ratio": 1}])")},
                   {"enableInventory", true},
                   {"noInventory", stock},
                   {"priceCost", 10},
                   {"active", true}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return insert("Products", record).value("productId", "");
  }

  // A live goods-debt entry of the shop.
  std::string seed_goods(const std::string& contact_id, const std::string& product_id, int type, double amount,
                         const Json& fields = Json::object()) {
    Json record = {{"shopId", session.shopId}, {"contactId", contact_id}, {"productId", product_id},
                   {"type", type},             {"amount", amount},        {"time", kDay},
                   {"aliveStatus", 1},         {"employeeId", session.ownerId}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return insert("DebtGoods", record).value("debtGoodsId", "");
  }

  // POST /debtGoods/create; the new entry's id (a refusal is reported).
  std::string create_goods(const TJson& body) {
    TJson reply = post("/debtGoods/create", body);
    EXPECT_TRUE(ok(reply)) << reply.dump();
    return reply.contains("debtGoods") ? reply["debtGoods"].value("debtGoodsId", "") : "";
  }

  Json goods(const std::string& id) { return row("DebtGoods", id); }
  bool goods_exists(const std::string& id) {
    return !rows("DebtGoods", {StoreFilter::Eq("debtGoodsId", id)}).empty();
  }
  double stock(const std::string& product_id) { return number_of(row("Products", product_id), "noInventory"); }
  std::vector<Json> movements() { return rows("WareHouses", {}); }
};

}  // namespace mirel::test

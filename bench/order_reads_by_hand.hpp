#pragma once
// The reads an order create of the sale shop makes, by hand: the lines'
// products with the two products each may be made of (every fifth product
// of sale_shop.hpp is), the customer and the shop, by fixed prepared
// statements.
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "sale_shop.hpp"

namespace mirel::bench {

struct HandReads {
  Stmt products, contact, shop;
  HandReads(DbConn& conn, int lines) {
    std::string marks;
    for (int i = 0; i < lines * 3; ++i) marks += i ? ",?" : "?";
    products = check(conn.prepare_uncached("SELECT * FROM \"Products\" WHERE \"shopId\" = ? AND \"active\" = 1 AND "
                                           "\"productId\" IN (" +
                                           marks + ")"),
                     "prepare products");
    contact = check(conn.prepare_uncached("SELECT * FROM \"Contacts\" WHERE \"contactId\" = ? AND \"shopId\" = ?"),
                    "prepare contact");
    shop = check(conn.prepare_uncached("SELECT * FROM \"Shops\" WHERE \"shopId\" = ?"), "prepare shop");
  }
  void read(const Session& session, const Json& body, int products_count) {
    std::vector<SqlValue> ids{session.shopId};
    for (const Json& line : body["SellLines"]) {
      const std::string id = line["productId"];
      ids.emplace_back(id);
      const int i = std::stoi(id.substr(8));
      ids.emplace_back(sale_product_id((i + 1) % products_count));
      ids.emplace_back(sale_product_id((i + 2) % products_count));
    }
    products.bind_all(ids);
    while (check(products.step(), "products")) {
    }
    sqlite3_reset(products.raw());
    contact.bind(1, body["contactId"].get<std::string>()).bind(2, session.shopId);
    while (check(contact.step(), "contact")) {
    }
    sqlite3_reset(contact.raw());
    shop.bind(1, session.shopId);
    while (check(shop.step(), "shop")) {
    }
    sqlite3_reset(shop.raw());
  }
};

}  // namespace mirel::bench

#pragma once
// A shop for the book, stock, import, purchase and debt reports: a supplier,
// a customer and two products (tea of the group "grp" and the category
// "drinks"; cake of neither), with helpers that seed book rows straight into
// the server's database, many at a time on one connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sale_create_fixture.hpp"
#include "../../support/query_text.hpp"
#include "sales_reports_fixture.hpp"

namespace mirel::test {

struct BooksShop : CreateShop {
  std::string supplier = create_contact({{"fullName", "NCC Minh"}, {"phone", "0901000001"}});
  std::string buyer = create_contact({{"fullName", "Chị Hoa"}, {"phone", "0901000002"}});
  std::string tea = product("Trà", 100, 4000, {{"groupId", "grp"}, {"categoryId", "drinks"}});
  std::string cake = product("Bánh", 100, 1000);

  // Each record with the shop's id, inserted on one connection.
  void seed_all(const std::string& table, const std::vector<Json>& records) {
    DbConn conn = open_server_db(*server);
    for (Json record : records) {
      record["shopId"] = session.shopId;
      auto inserted = insert_row(conn, table, record);
      ASSERT_TRUE(inserted) << table << " " << inserted.error().text();
    }
  }

  TJson report(const std::string& path) {
    TJson reply = get(path);
    EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << path << " " << reply.dump();
    return reply;
  }
};

// "filter=" and the object, encoded for a query string.
inline std::string filter_of(const TJson& filter) { return "filter=" + url_encode(filter.dump()); }

}  // namespace mirel::test

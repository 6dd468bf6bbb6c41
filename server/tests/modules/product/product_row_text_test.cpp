// Products rows written straight into JSON text give the very bytes of the
// record store's objects written by the answer writer: plain cells of every
// type, side-table lists and rows, empty and null values, values held as
// leaves (read through the store), repeated and unknown ids, the first
// element cut and the kept columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_row_text.hpp"
#include "modules/product/sales_product_fields.hpp"
#include "store/records.hpp"
#include "text/json_writer.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Rows whose stored forms differ: the plain path, the side tables, the
// leaves in Attrs and what a cell can hold.
std::vector<Json> sample_rows() {
  return {
      Json{{"productId", "plain"},
           {"shopId", "S"},
           {"productName", "Cà phê \"đá\"\n\t\\"},
           {"price", 25000},
           {"pricePromotion", 1.5},
           {"noInventory", -0.0},
           {"noStoreNotSale", 1e21},
           {"enableTax", true},
           {"isTopping", false},
           {"unitId", 3},
           {"images", {"a.jpg", "b.jpg", "c.jpg"}},
           {"variantImages", {"v.jpg"}},
           {"categories", {"c1", "c2"}},
           {"toppingIds", Json::array()},
           {"properties", {{{"key", "Màu"}, {"value", "Đỏ"}, {"id", 1}}, {{"key", "Size"}, {"id", 2.5}}}},
           {"units", {{{"id", 1}, {"label", "ly"}, {"ratio", 1}}}},
           {"arrayPriceWholesales", {{{"quantity", 10}, {"priceWholesale", 20000}, {"autoAdjust", true}}}}},
      // Nulls everywhere they can be.
      Json{{"productId", "nulls"},
           {"shopId", "S"},
           {"images", nullptr},
           {"properties", nullptr},
           {"categories", nullptr},
           {"metaInfo", nullptr},
           {"price", nullptr}},
      // Values held as leaves: a tree value, list elements that are objects
      // and lists, and a rows element with a member no key column holds.
      Json{{"productId", "leaves"},
           {"shopId", "S"},
           {"metaInfo", {{"rent", {{"hours", 2}, {"on", true}}}, {"x", Json::array()}}},
           {"images", {{{"url", "o.jpg"}}, "p.jpg"}},
           {"categories", {Json::array({1, 2}), "c"}},
           {"units", {{{"id", 1}, {"label", "hộp"}, {"extra", "kept"}}}}},
      // A list of the wrong shape for its mode is held whole as leaves.
      Json{{"productId", "shape"}, {"shopId", "S"}, {"properties", {{"not", "a list"}}}, {"images", "one.jpg"}},
  };
}

// The rows handed over written as one list, and each row's kept values.
std::string list_text(DbConn& conn, const std::vector<std::string>& ids, const std::vector<FieldName>& columns,
                      const ProductTextOptions& options, std::vector<std::vector<Json>>* kept = nullptr) {
  std::string out = "[";
  auto read = product_rows_text(conn, ids, columns, options, [&](const ProductTextRows& rows, std::size_t i) {
    if (out.size() > 1) out += ',';
    rows.append_row(out, i);
    if (!kept) return;
    kept->emplace_back();
    for (std::size_t k = 0; k < options.kept.size(); ++k) kept->back().push_back(rows.kept(i, k));
  });
  EXPECT_TRUE(read) << read.error().text();
  return out + "]";
}

struct Fixture {
  SyncedDb db{Json{{"shopId", "S"}}};
  Fixture() {
    for (const Json& row : sample_rows()) {
      auto inserted = insert_row_only(db.conn, "Products", row, InsertOptions{.new_key = true});
      EXPECT_TRUE(inserted) << inserted.error().text();
    }
  }
  // The store's rows written by the answer writer, as one list.
  std::string store_text(const std::vector<std::string>& ids, const std::vector<FieldName>& columns,
                         bool first_images) {
    auto rows = load_products_by_ids_in_order(db.conn, ids, columns);
    EXPECT_TRUE(rows);
    Json list = Json::array();
    for (Json& row : rows.value_or(std::vector<Json>{})) {
      if (first_images) keep_first_images(row);
      list.push_back(std::move(row));
    }
    return json_text(list);
  }
  std::string row_text(const std::vector<std::string>& ids, const std::vector<FieldName>& columns,
                       const ProductTextOptions& options = {}) {
    return list_text(db.conn, ids, columns, options);
  }
};

TEST(ProductRowText, TheStoresBytesForEveryStoredForm) {
  Fixture f;
  const std::vector<std::string> ids = {"leaves", "plain", "missing", "nulls", "plain", "shape"};
  struct Case {
    const char* name;
    std::vector<FieldName> columns;
  };
  const Case cases[] = {
      {"all 66 list columns", product_detail_columns()},
      // productId not asked: read for the lookup and not written; a column
      // asked twice written once.
      {"without the id", {"images", "productName", "metaInfo", "images", "units", "price"}},
      {"plain columns only", {"productName", "price", "noInventory"}},
  };
  for (const Case& c : cases) EXPECT_EQ(f.row_text(ids, c.columns), f.store_text(ids, c.columns, false)) << c.name;
  EXPECT_EQ(f.row_text({}, product_detail_columns()), "[]");
  EXPECT_EQ(f.row_text({"missing"}, product_detail_columns()), "[]");
}

TEST(ProductRowText, FirstElementsAndKeptColumns) {
  Fixture f;
  const std::vector<std::string> ids = {"plain", "nulls", "leaves", "shape"};
  const std::vector<FieldName> columns = product_detail_columns();
  const ProductTextOptions options{.kept = {"noInventory", "createdAt", "isTopping"},
                                   .first_element_only = {"images", "variantImages"}};
  EXPECT_EQ(f.row_text(ids, columns, options), f.store_text(ids, columns, true));

  std::vector<std::vector<Json>> kept;
  (void)list_text(f.db.conn, ids, columns, options, &kept);
  ASSERT_EQ(kept.size(), ids.size());
  // The kept values are the store's, a column that is no member included.
  std::vector<FieldName> with_created = columns;
  with_created.emplace_back("createdAt");
  auto stored = load_products_by_ids_in_order(f.db.conn, ids, with_created);
  ASSERT_TRUE(stored);
  for (std::size_t i = 0; i < ids.size(); ++i)
    for (std::size_t k = 0; k < options.kept.size(); ++k)
      EXPECT_EQ(kept[i][k], (*stored)[i][std::string(options.kept[k].view())]) << ids[i] << " " << k;
  EXPECT_TRUE(kept[0][1].is_string());
}

// More rows than one batch of the reads (the ids in another order than
// stored, a repeat in the next batch, some elements on each side of the
// batch's edge, leaves, empty lists and nulls among them): the rows in the
// ids' order, with the store's bytes, with and without the first elements
// cut.
TEST(ProductRowText, RowsPastOneBatchGiveTheStoresBytes) {
  SyncedDb db{Json{{"shopId", "S"}}};
  constexpr int kRows = 501;
  std::vector<std::string> ids;
  for (int i = 0; i < kRows; ++i) {
    const std::string id = "p" + std::to_string(i);
    Json row{{"productId", id}, {"shopId", "S"}, {"productName", "Sản phẩm " + std::to_string(i)}, {"price", i * 1.5}};
    Json images = Json::array();
    for (int k = 0; k < i % 4; ++k) images.push_back(id + "-" + std::to_string(k) + ".jpg");
    row["images"] = i % 7 == 0 ? Json() : images;
    row["properties"] = Json::array({{{"key", "Màu"}, {"value", id}, {"id", i}}});
    if (i % 50 == 0) row["categories"] = Json::array({Json::array({i}), "c"});  // leaves
    auto inserted = insert_row_only(db.conn, "Products", row, InsertOptions{.new_key = true});
    ASSERT_TRUE(inserted) << inserted.error().text();
    ids.push_back(id);
  }
  std::ranges::reverse(ids);
  ids.insert(ids.begin() + 250, "missing");
  ids.push_back(ids[10]);  // a repeat past the batch's edge gives no second row
  const std::vector<FieldName> columns = {"productId", "productName", "images", "properties", "categories", "price"};
  for (const bool first_images : {false, true}) {
    auto rows = load_products_by_ids_in_order(db.conn, ids, columns);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), static_cast<std::size_t>(kRows));
    Json want = Json::array();
    for (Json& row : *rows) {
      if (first_images) keep_first_images(row);
      want.push_back(std::move(row));
    }
    ProductTextOptions options;
    if (first_images) options.first_element_only = {"images"};
    EXPECT_EQ(list_text(db.conn, ids, columns, options), json_text(want)) << first_images;
  }
}

}  // namespace

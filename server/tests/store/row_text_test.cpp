// A cell written straight into text gives the bytes of its column_json
// written by the answer writer, for every storage class against every field
// type, on each side of the bounds where the writer changes its form; and a
// side table walked for keys in any order hands each element to its key.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db_fixture.hpp"
#include "schema/model.hpp"
#include "store/records.hpp"
#include "store/row_text.hpp"
#include "store/side_storage.hpp"
#include "text/json_writer.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

TEST(RowText, ColumnTextIsTheWritersTextOfColumnJson) {
  auto conn = DbConn::open(":memory:");
  ASSERT_TRUE(conn);
  const char* cells[] = {
      "NULL", "0", "-7", "25000", "999999999999999", "1000000000000000", "-1000000000000000",
      "9223372036854775807", "-9223372036854775808", "0.0", "-0.0", "1.5", "-2.25", "25000.0", "0.1",
      "8999999999999998.0", "9000000000000000.0", "-9000000000000000.0", "1e15", "1e21", "-1e300",
      "'chữ \"x\"\n\t\\'", "''", "CAST(x'ff' AS TEXT)", "x'00ff'"};
  const FieldType types[] = {FieldType::Text, FieldType::Integer, FieldType::Real, FieldType::Boolean};
  for (const char* cell : cells) {
    auto st = conn->prepare_uncached(std::string("SELECT ") + cell);
    ASSERT_TRUE(st) << cell;
    ASSERT_TRUE(st->step().value_or(false)) << cell;
    for (FieldType type : types) {
      std::string written = "[";
      append_column_text(written, *st, 0, type);
      std::string expected = "[";
      append_json_text(expected, column_json(*st, 0, type));
      EXPECT_EQ(written, expected) << cell << " as type " << static_cast<int>(type);
    }
  }
}

// The images of four products walked for their keys in the stored order,
// backwards, and with keys that have no element between them: each element
// reaches its own key's place, a product's elements in their order.
TEST(RowText, SideElementsReachTheirKeysInAnyOrder) {
  SyncedDb db{Json{{"shopId", "S"}}};
  const std::vector<std::pair<std::string, Json>> products = {
      {"p1", Json{"a", "b"}}, {"p2", Json::array()}, {"p3", Json{"c"}}, {"p4", Json{"d", "e", "f"}}};
  for (const auto& [id, images] : products)
    ASSERT_TRUE(insert_row_only(db.conn, "Products", Json{{"productId", id}, {"shopId", "S"}, {"images", images}},
                                InsertOptions{.new_key = true}));
  const Field* images = lookup_model("Products").find_field("images");
  ASSERT_NE(images, nullptr);
  const std::vector<std::vector<std::string_view>> orders = {
      {"p1", "p2", "p3", "p4"}, {"p4", "p3", "p2", "p1"}, {"p1", "x", "p3", "p2", "p4"}, {"p3"}, {}};
  for (const auto& keys : orders) {
    std::vector<std::string> got(keys.size());
    ASSERT_TRUE(walk_side_elements(db.conn, *images, keys, [&](std::size_t k, const Stmt& st) {
      got[k] += side_element_json(st, *images).get<std::string>();
    }));
    for (std::size_t k = 0; k < keys.size(); ++k) {
      std::string expected;
      for (const auto& [id, list] : products)
        if (id == keys[k])
          for (const Json& image : list) expected += image.get<std::string>();
      EXPECT_EQ(got[k], expected) << keys[k];
    }
  }
}

}  // namespace

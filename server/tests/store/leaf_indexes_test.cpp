// Leaf indexes: what the schema document accepts under "leafIndexes", and the
// partial index each gives (its name, its condition, its texts quoted).
#include <gtest/gtest.h>

#include <string>

#include "schema/model.hpp"
#include "store/leaf_indexes.hpp"

namespace leaf_indexes_test {

// Builds a one-model schema document around a given "leafIndexes" text, parses it, and checks
// either the fault reported or the SQL derived from the accepted leaf. The model has one field
// each of type JSON and ARRAY and two of type TEXT, so a case chooses its field kind by name
// alone.
std::string with_leaves(const std::string& leaves) {
  return R"([{"model": "A", "table": "As", "fields": [{"name": "id", "type": "TEXT", "pk": true},)"
         R"( {"name": "info", "type": "JSON"}, {"name": "tags", "type": "ARRAY"}, {"name": "n", "type": "TEXT"}],)"
         R"( "indexes": [], "leafIndexes": )" +
         leaves + "}]";
}

TEST(LeafIndexes, DocumentDeclaresTreeLeavesOnly) {
  struct Case {
    std::string leaves;
    const char* fault;  // nullptr: accepted
  };
  // An empty list is accepted but an empty path is not. An ARRAY field, a TEXT field and an
  // unknown name all give the same fault.
  const Case cases[] = {
      {R"([{"field": "info", "path": "a.b"}])", nullptr},
      {R"([])", nullptr},
      {R"({})", "\"leafIndexes\" is not an array"},
      {R"([{"field": "tags", "path": "a"}])", "leaf index field is not a tree JSON field"},
      {R"([{"field": "n", "path": "a"}])", "leaf index field is not a tree JSON field"},
      {R"([{"field": "none", "path": "a"}])", "leaf index field is not a tree JSON field"},
      {R"([{"field": "info", "path": ""}])", "leaf index path is empty"},
      {R"([{"field": "info"}])", "missing member \"path\""},
  };
  for (const Case& c : cases) {
    auto parsed = mirel::parse_models_document(with_leaves(c.leaves));
    EXPECT_EQ(parsed.has_value(), c.fault == nullptr) << c.leaves;
    if (!parsed && c.fault) {
      // Looks for the fault inside the message, so text around it does not matter.
      EXPECT_NE(parsed.error().find(c.fault), std::string::npos) << parsed.error();
    }
  }
}

TEST(LeafIndexes, PartialIndexOnTheLeavesOfOnePath) {
  auto parsed = mirel::parse_models_document(with_leaves(R"([{"field": "info", "path": "it's.k"}])"));
  ASSERT_TRUE(parsed) << parsed.error();
  const mirel::Model& model = (*parsed)[0];
  ASSERT_EQ(model.leaf_indexes.size(), 1u);
  const mirel::LeafIndex& leaf = model.leaf_indexes[0];
  // The apostrophe is doubled inside the single-quoted path but stays single in the double-quoted
  // index name.
  EXPECT_EQ(mirel::leaf_index_ddl(model, leaf),
            R"(CREATE INDEX IF NOT EXISTS "Attrs_As_info_it's.k" ON "Attrs" ("id", "value") )"
            R"(WHERE "tbl" = 'As' AND "col" = 'info' AND "path" = 'it''s.k')");
  // The terms repeat the index condition under an alias, since SQLite uses a partial index only
  // where the query's conditions imply the index's own.
  EXPECT_EQ(mirel::leaf_index_terms(model, leaf, "k"),
            R"("k"."tbl" = 'As' AND "k"."col" = 'info' AND "k"."path" = 'it''s.k')");
}

}  // namespace leaf_indexes_test

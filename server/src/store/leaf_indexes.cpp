/*
 * Turns each leaf index a model declares into its name, its condition and its CREATE INDEX
 * statement; the statement takes its WHERE from leaf_index_terms, so index and readers share one
 * wording.
 */
#include "store/leaf_indexes.hpp"

#include <fmt/format.h>

#include "text/sql_identifier.hpp"

namespace mirel {

std::string leaf_index_name(const Model& model, const LeafIndex& leaf) {
  return "Attrs_" + model.table + "_" + leaf.field + "_" + leaf.path;
}

std::string leaf_index_terms(const Model& model, const LeafIndex& leaf, std::string_view alias) {
  // Empty for the index statement, whose WHERE names the columns bare; otherwise the quoted alias
  // and a dot go before all three columns.
  const std::string a = alias.empty() ? std::string() : quote_identifier(alias) + ".";
  return fmt::format(R"({0}"tbl" = {1} AND {0}"col" = {2} AND {0}"path" = {3})", a, quote_text_literal(model.table),
                     quote_text_literal(leaf.field), quote_text_literal(leaf.path));
}

std::string leaf_index_ddl(const Model& model, const LeafIndex& leaf) {
  return "CREATE INDEX IF NOT EXISTS " + quote_identifier(leaf_index_name(model, leaf)) +
         R"( ON "Attrs" ("id", "value") WHERE )" + leaf_index_terms(model, leaf, "");
}

Status create_leaf_indexes(DbConn& conn) {
  // Stops at the first failure and returns it, with later indexes not yet created; IF NOT EXISTS
  // makes a repeated run harmless.
  for (const auto& [table, model] : MODELS())
    for (const LeafIndex& leaf : model.leaf_indexes)
      if (auto r = conn.exec(leaf_index_ddl(model, leaf)); !r) return r;
  return {};
}

const LeafIndex& lookup_leaf_index(std::string_view table, std::string_view field, std::string_view path) {
  for (const LeafIndex& leaf : lookup_model(table).leaf_indexes)
    if (leaf.field == field && leaf.path == path) return leaf;
  fatal(fmt::format("Không có chỉ mục lá {}.{} {}", table, field, path));
}

}  // namespace mirel

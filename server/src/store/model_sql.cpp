/*
 * Builds the insert, probe and delete texts of a model and hands them out by reference. model_sql
 * looks the model up by its address in a map filled on the first call, else builds into the
 * caller's scratch; field_sql goes through it and picks the entry by the field's position.
 */
#include "store/model_sql.hpp"

#include <unordered_map>

#include "store/record_query.hpp"

namespace mirel {
namespace {

std::string side_insert_sql(const Field& field) {
  std::string sql = "INSERT INTO " + quote_identifier(field.side_table) + " (\"_id\", \"_pos\"";
  if (field.storage() == StoreAs::List) return sql + ", \"value\") VALUES ";
  for (const Key& k : field.keys) sql += ", " + quote_identifier(k.name);
  return sql + ") VALUES ";
}

std::string side_probe_sql(const Model& model) {
  // Each side table's term ends in OR, so the Attrs term must come last to close the expression;
  // without side tables it stands alone.
  std::string sql = "SELECT ";
  for (std::size_t i : model.json_field_indexes) {
    const Field& f = model.fields[i];
    if (f.has_side_table())
      sql += "EXISTS (SELECT 1 FROM " + quote_identifier(f.side_table) + " WHERE \"_id\" = ?1) OR ";
  }
  // The table written literally (text/sql_identifier.hpp): a bound one would
  // be weighed against the partial indexes on Attrs at every run.
  return sql + "EXISTS (SELECT 1 FROM \"Attrs\" WHERE \"tbl\" = " + quote_text_literal(model.table) +
         " AND \"id\" = ?1)";
}

ModelSql build_model_sql(const Model& model) {
  ModelSql out;
  const std::string table = quote_identifier(model.table);
  out.insert_all = "INSERT INTO " + table + " (" + model.all_columns_sql + ") VALUES (" +
                   make_sql_placeholders(model.column_count) + ")";
  out.side_probe = side_probe_sql(model);
  out.fields.resize(model.fields.size());
  for (std::size_t i = 0; i < model.fields.size(); ++i) {
    const Field& f = model.fields[i];
    if (!f.has_side_table()) continue;
    out.fields[i].side_insert = side_insert_sql(f);
    out.fields[i].side_delete = "DELETE FROM " + quote_identifier(f.side_table) + " WHERE \"_id\" = ?";
  }
  return out;
}

}  // namespace

const ModelSql& model_sql(const Model& model, ModelSql& scratch) {
  static const std::unordered_map<const Model*, ModelSql> schema = [] {
    std::unordered_map<const Model*, ModelSql> all;
    for (const auto& [table, m] : MODELS()) all.emplace(&m, build_model_sql(m));
    return all;
  }();
  if (auto it = schema.find(&model); it != schema.end()) return it->second;
  // A copy of a schema model has another address and ends here too.
  scratch = build_model_sql(model);
  return scratch;
}

const FieldSql& field_sql(const Model& model, const Field& field, ModelSql& scratch) {
  // The index is the field's distance from the start of model.fields (the third gives 2), so
  // `field` must be an element of that vector, not a copy.
  return model_sql(model, scratch).fields[static_cast<std::size_t>(&field - model.fields.data())];
}

}  // namespace mirel

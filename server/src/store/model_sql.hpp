#pragma once
// SQL texts of a model that are the same for every row it writes, so that a
// write does not build them again. Internal to the record store.
#include <string>
#include <vector>

#include "schema/model.hpp"

namespace mirel {

// The texts of one field; empty for a field without a side table.
struct FieldSql {
  std::string side_insert;  // INSERT INTO side ("_id", "_pos", value or keys...) VALUES  (rows follow)
  std::string side_delete;  // DELETE FROM side WHERE "_id" = ?
};

struct ModelSql {
  std::string insert_all;        // INSERT INTO table (every column) VALUES (?, ...)
  std::string side_probe;        // whether any side row or leaf of the table is filed under ?1
  std::vector<FieldSql> fields;  // by field position
};

// The texts of a model: built once for the schema's own models (MODELS(),
// which live as long as the process); for any other model (tests build
// their own) built into `scratch` on every call.
const ModelSql& model_sql(const Model& model, ModelSql& scratch);
// The texts of one field of the model.
const FieldSql& field_sql(const Model& model, const Field& field, ModelSql& scratch);

}  // namespace mirel

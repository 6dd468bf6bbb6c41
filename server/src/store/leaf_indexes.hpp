#pragma once
// Partial indexes on the shared leaf table Attrs, one per leaf a model
// declares in "leafIndexes" (schema/model.hpp, LeafIndex): the rows of one
// path of one field of one table, on ("id", "value"). A statement reads
// through one when it names the three literally, as leaf_index_terms gives
// them (bound values would not match the index's condition); it then walks
// only the rows that carry the leaf, or finds one row's leaf by its key.
#include <string>

#include "base/api_error.hpp"
#include "schema/model.hpp"
#include "store/db.hpp"

namespace mirel {

// "Attrs_{table}_{field}_{path}".
std::string leaf_index_name(const Model& model, const LeafIndex& leaf);

// The condition of the index on the Attrs rows under `alias`:
// alias."tbl" = '{table}' AND alias."col" = '{field}' AND alias."path" = '{path}'.
std::string leaf_index_terms(const Model& model, const LeafIndex& leaf, std::string_view alias);

// The CREATE INDEX IF NOT EXISTS statement of the index.
std::string leaf_index_ddl(const Model& model, const LeafIndex& leaf);

// Creates every declared leaf index that is missing; the schema sync runs it
// inside its transaction, after Attrs exists. An index built on a store with
// many leaves reads Attrs once.
Status create_leaf_indexes(DbConn& conn);

// The declared leaf index of the table's field at that path; a pair that no
// model declares is a programming fault (fatal).
const LeafIndex& lookup_leaf_index(std::string_view table, std::string_view field, std::string_view path);

}  // namespace mirel

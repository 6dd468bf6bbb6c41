#pragma once
// The leaves of a field in the shared Attrs table (store/side_storage.hpp
// describes them): written new, read as stored, and changed in place.
// Internal to the record store: include "store/records.hpp" rather than this.
//
// The reader places a field's leaves in rowid order, and the member order of
// every object it rebuilds is the order in which its members are first met.
// A leaf kept in place keeps its rowid and a new leaf comes after every
// existing one, so an update keeps a leaf in place only where the leaves in
// rowid order still rebuild the new value with its members in order; other
// leaves are written anew. The rows left are always those a delete and a
// rewrite of the value would leave (same paths, kinds and values).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/side_storage.hpp"

namespace mirel {

// Inserts the leaves of one field of one row, in order. With `stored`,
// places each into the value as the reader does.
Status insert_leaves(DbConn& conn, const Model& model, const Field& field, std::string_view key,
                     const std::vector<AttrLeaf>& leaves, Json* stored = nullptr);

// The stored leaves of one field for each key (in the keys' order), each
// key's in rowid order; one statement per batch of keys.
Result<std::vector<std::vector<StoredLeaf>>> read_field_leaves(DbConn& conn, const Model& model, const Field& field,
                                                               const std::vector<std::string>& keys);

// Changes the stored leaves `earlier` of one field of one row into `leaves`
// (a value's leaves, in the order flatten_to_attrs gives them): leaves whose
// path is gone are deleted, a leaf whose path stays is updated in place when
// its kind or value changed and left alone otherwise, new paths are
// inserted. Where keeping a leaf in place would rebuild an object with its
// members in another order, the leaves from that point on are written anew.
Status replace_leaves(DbConn& conn, const Model& model, const Field& field, std::string_view key,
                      const std::vector<StoredLeaf>& earlier, const std::vector<AttrLeaf>& leaves);

}  // namespace mirel

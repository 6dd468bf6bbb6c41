#pragma once
// The built-in seed data: the fixed MetaData labels every database starts
// with, and the administrator role.
#include <string_view>

#include "base/json.hpp"

namespace mirel {

struct Seeds {
  // The MetaData rows (objects with id, label, optional option and noChange,
  // groupKey), in document order; an empty array when the document has none.
  Json metaData = Json::array();
  // The administrator role, {"onlyMe": false, "array": [permission names]};
  // null when the document has none.
  Json adminRole = nullptr;
};

// The seed data of the embedded seeds.json, loaded on first access (safe from
// any thread; concurrent first accesses wait for the one load) and unchanged
// afterwards.
const Seeds& SEEDS();

// Parses a seed document. The embedded document always parses; a document
// that does not is a defect of the program and stops with a fatal error whose
// message begins with "seeds.json".
Seeds load_seeds(std::string_view document);

}  // namespace mirel

#include "store/derived_structures.hpp"

#include <string>

namespace mirel {

Status build_derived_structures(DbConn& conn, DerivedStage stage) {
  for (const DerivedStructure& s : DERIVED_STRUCTURES)
    if (s.stage == stage)
      if (auto r = s.build(conn); !r) return r;
  return {};
}

Status check_derived_structure(DbConn& conn, const DerivedStructure& structure) {
  for (std::string_view object : structure.checked) {
    auto found = conn.query_int("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {SqlValue(std::string(object))});
    if (!found) return fail(found.error());
    if (found->value_or(0) == 0)
      return fail(ApiError::db(
          DbError{SQLITE_ERROR, std::string(structure.name) + ": missing " + std::string(object)}));
  }
  return {};
}

}  // namespace mirel

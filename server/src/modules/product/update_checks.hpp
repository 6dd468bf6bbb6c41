#pragma once
// The checks a group update makes of its body against itself and against the
// stored group, before any row is written. Each refuses with the update's
// own error codes; none writes.
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// Topping and ingredient marks over the body alone.
Status check_topping_ingredient_marks(const Json& classifies);
// A stored topping or ingredient stays one classify of one unit; a topping
// does not become a combo; an ingredient keeps its mark and its kind.
Status check_stored_marks(const std::vector<Json>& stored, const Json& classifies);
// The name key may be held only by the group itself: the checksum finds the
// candidates, the slug decides.
Status check_name_not_used_by_other_group(DbConn& conn, const Session& session, const std::string& name,
                                          const Json& first_row);
// Every unit that names a stored row names a row of its own classify, with
// its unit id and ratio unchanged, and every live row is named exactly once.
Status match_body_with_stored_rows(const Json& classifies, const std::vector<Json>& stored);
// Stored classifies keep their ids; new ones get a fresh id (written into the
// body's classifies). Gives the group's classify list.
Result<Json> settle_classify_ids(Json& classifies, const Json& old_classifies);

}  // namespace mirel

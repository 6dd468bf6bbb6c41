#pragma once
// The built-in labels of the MetaData table, read by group.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The MetaData rows whose groupKey equals `group_key`, in row-id order, as
// objects of id, groupKey, label, option, noChange (boolean), createdAt and
// updatedAt.
Result<Json> load_metadata_group(DbConn& conn, std::string_view group_key);

}  // namespace mirel

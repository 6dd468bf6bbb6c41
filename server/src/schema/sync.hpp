#pragma once
// Brings an open database in line with the program's schema.
#include <optional>
#include <string>

#include "store/db.hpp"

namespace mirel {

inline constexpr std::int64_t kSchemaVersion = 1;
inline constexpr const char* kNewerSchemaMessage =
    "Dữ liệu này được tạo bởi bản Quokla mới hơn. Vui lòng cài bản mới nhất để tiếp tục sử dụng.";

// `key` is the open database's key, used for the one-time safety copy.
Status sync_schema(DbConn& conn, const std::optional<std::string>& key);

}  // namespace mirel

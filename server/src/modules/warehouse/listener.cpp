#include "modules/warehouse/listener.hpp"

namespace mirel {

Status on_warehouse_event(DbConn&, const Session&, std::string_view, const Json&) { return {}; }

}  // namespace mirel

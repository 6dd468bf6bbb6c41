#include "modules/warehouse/listener.hpp"

namespace mirel {

Status handle_warehouse_event(DbConn&, std::string_view, const Json&) { return {}; }

}  // namespace mirel

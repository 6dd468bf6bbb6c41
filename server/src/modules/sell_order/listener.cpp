#include "modules/sell_order/listener.hpp"

namespace mirel {

Status on_sell_order_event(DbConn&, const Session&, std::string_view, const Json&) { return {}; }

}  // namespace mirel

#include "modules/money/listener.hpp"

namespace mirel {

Status on_money_event(DbConn&, const Session&, std::string_view, const Json&) { return {}; }

}  // namespace mirel

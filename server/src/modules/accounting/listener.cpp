#include "modules/accounting/listener.hpp"

namespace mirel {

Status on_accounting_event(DbConn&, const Session&, std::string_view, const Json&) { return {}; }

}  // namespace mirel

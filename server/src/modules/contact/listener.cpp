#include "modules/contact/listener.hpp"

namespace mirel {

Status on_contact_event(DbConn&, const Session&, std::string_view, const Json&) { return {}; }

}  // namespace mirel

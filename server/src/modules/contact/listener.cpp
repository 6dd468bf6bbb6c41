#include "modules/contact/listener.hpp"

namespace mirel {

Status handle_contact_event(DbConn&, const std::string&, std::string_view, const Json&) { return {}; }

}  // namespace mirel

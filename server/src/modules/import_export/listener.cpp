#include "modules/import_export/listener.hpp"

namespace mirel {

Status on_import_export_event(DbConn&, const Session&, std::string_view, const Json&) { return {}; }

}  // namespace mirel

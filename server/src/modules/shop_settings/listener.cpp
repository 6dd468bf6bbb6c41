#include "modules/shop_settings/listener.hpp"

namespace mirel {

Status handle_shop_settings_event(DbConn&, std::string_view, const Json&) { return {}; }

}  // namespace mirel

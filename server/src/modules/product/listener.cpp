#include "modules/product/listener.hpp"

namespace mirel {

Status on_product_event(DbConn&, const Session&, std::string_view, const Json&) { return {}; }

}  // namespace mirel

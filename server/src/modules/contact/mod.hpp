#pragma once
// The contact module's routes: customers and suppliers (detail, create,
// update, reminders, deletion, merge, meta and reward points, import) and
// their treatment courses.
#include "http/router.hpp"

namespace mirel {

// The 15 /contact routes; the fixed paths (/contact/checkDelete, ...) win
// over /contact/{id} in the router.
RouteGroup contact_routes();

}  // namespace mirel

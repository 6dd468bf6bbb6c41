#pragma once
// The Excel export module's routes: the list exports (contacts, sell and
// rent orders, cash book, goods debts), the export-status routes and the
// download of saved workbooks.
#include "http/router.hpp"

namespace mirel {

RouteGroup excel_export_routes();

}  // namespace mirel

#pragma once
// The stock machinery of order lines (totals in base units, the base-unit
// products, the stock-change builders) is shared by sales, returns and
// rentals and lives with the order lines; the sell-order paths include it
// through this header.
#include "modules/orders/line_products.hpp"
#include "modules/orders/line_totals.hpp"
#include "modules/orders/stock_changes.hpp"
#include "text/json_fields.hpp"

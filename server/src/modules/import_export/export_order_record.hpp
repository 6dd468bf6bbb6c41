#pragma once
// The tables of export orders: goods taken out of stock without a sale.
#include <string_view>

namespace mirel {

inline constexpr std::string_view kExportOrdersTable = "ExportOrders";
inline constexpr std::string_view kExportLinesTable = "ExportLines";

}  // namespace mirel

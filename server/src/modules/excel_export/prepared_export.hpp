#pragma once
// What an export builds from its reads (on the route's read snapshot,
// store/read_snapshot.hpp) and hands to the frame to save: the filled
// workbook and the name to save it under.
#include <filesystem>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/excel_export/file_names.hpp"
#include "modules/excel_export/workbook.hpp"

namespace mirel {

struct PreparedExport {
  ExportWorkbook workbook;
  ExportFileName name;
};

// "{prefix}{shop name folded by ascii_file_name}" stamped with the current
// millisecond.
ExportFileName shop_export_file_name(std::string_view prefix, const Json& shop);

// The time range of an export body: startTime and endTime, each read by
// normalize_time_value (a missing key counts as null); "validate" when
// either is no time.
struct ExportTimeRange {
  std::string start;
  std::string end;
};
Result<ExportTimeRange> read_export_time_range(const Json& body);

}  // namespace mirel

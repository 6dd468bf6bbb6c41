/*
 * Builds the stamped file name from the shop's name and reads an export's time range from the
 * request body, giving the same validation error whichever end is unreadable.
 */
#include "modules/excel_export/prepared_export.hpp"

#include "text/json_fields.hpp"
#include "text/time.hpp"

namespace mirel {

ExportFileName shop_export_file_name(std::string_view prefix, const Json& shop) {
  return ExportFileName{std::string(prefix) + ascii_file_name(json_text_null_as_empty(member_of(shop, "shopName"))),
                        get_now_millis()};
}

Result<ExportTimeRange> read_export_time_range(const Json& body) {
  auto start = normalize_time_value(field_or_null(body, "startTime"));
  if (!start) return fail_validate();
  auto end = normalize_time_value(field_or_null(body, "endTime"));
  if (!end) return fail_validate();
  return ExportTimeRange{std::move(*start), std::move(*end)};
}

}  // namespace mirel

/*
 * Works out what of an import order can still be returned to the supplier. The order must pass its
 * existence and status checks before its return lines are read. A map keyed by line id starts at
 * the ordered quantities and is lowered by each return line; a second walk over the order's lines
 * then turns what is left into copies.
 */
#include "modules/import_export/returnable_import_lines.hpp"

#include <string>
#include <unordered_map>

#include "modules/events/import_export.hpp"
#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

Result<ReturnableImport> load_returnable_import_lines(DbConn& conn, std::string_view order_id,
                                                      std::string_view shop_id) {
  auto order = load_import_order_detail(conn, order_id, shop_id, kImportLineProductColumns, kImportContactColumns);
  if (!order) return fail(order.error());
  if (!*order) return fail_code("NOT_EXIST_IMPORT_ORDER");
  if (integer_field(**order, "status") != kImportStatusCompleted) return fail_code("INVALID_STATUS_IMPORT_ORDER");
  const Json& lines = field_or_null(**order, "ImportLines");
  const Json no_lines = Json::array();
  const Json& order_lines = lines.is_array() ? lines : no_lines;

  std::vector<Json> line_ids;
  std::unordered_map<std::string, double> left;
  for (const Json& line : order_lines) {
    line_ids.push_back(field_or_null(line, "lineId"));
    // All three uses of the map build the key with the same text function, so an id matches
    // however the two rows hold it.
    left[json_text_numbers_exact(member_of(line, "lineId"))] = number_field(line, "quantity");
  }
  std::vector<Json> returned;
  // An order without lines skips the query and ends with empty lists.
  if (!line_ids.empty()) {
    auto rows = select_rows(
        conn, kImportLinesTable,
        StoreQuery{.filters = {F::In("parentLineId", std::move(line_ids)), F::Eq("shopId", std::string(shop_id)),
                               F::Eq("status", kReturnImportStatus)}});
    if (!rows) return fail(rows.error());
    returned = std::move(*rows);
  }
  for (const Json& line : returned) {
    auto entry = left.find(json_text_numbers_exact(member_of(line, "parentLineId")));
    // Several returns of one line add up: 10 ordered, 3 and 4 returned, leaves 3.
    if (entry != left.end()) entry->second = quantity_left(entry->second, number_field(line, "quantity"));
  }
  Json returnable = Json::array();
  for (const Json& line : order_lines) {
    const double rest = left[json_text_numbers_exact(member_of(line, "lineId"))];
    // Written as a negation so that NaN is dropped along with zero and negative rests.
    if (!(rest > 0)) continue;
    Json copy = line;
    copy["quantity"] = make_json_number(rest);
    returnable.push_back(std::move(copy));
  }
  // The order is moved out only here, after the loops, because order_lines may refer into it.
  return ReturnableImport{std::move(returnable), std::move(**order), std::move(returned)};
}

}  // namespace mirel

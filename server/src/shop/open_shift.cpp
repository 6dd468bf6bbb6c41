#include "shop/open_shift.hpp"

#include <string>
#include <vector>

#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

Result<Json> find_open_shift_id(DbConn& conn, std::string_view shop_id, std::string_view employee_id) {
  auto shifts = select_rows(
      conn, "Shifts",
      StoreQuery{.limit = 1,
                 .filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                             StoreFilter::Eq("employeeId", std::string(employee_id)),
                             StoreFilter::Or({StoreFilter::Eq("isClosed", false), StoreFilter::IsNull("isClosed")})},
                 .order = {{"createdAt", true}},
                 .columns = std::vector<FieldName>{"shiftId"}});
  if (!shifts) return fail(shifts.error());
  if (shifts->empty()) return Json(nullptr);
  return field_or_null(shifts->front(), "shiftId");
}

}  // namespace mirel

#include "modules/sell_order/retained_change.hpp"

#include "modules/rent_order/values.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

Status ensure_no_pending_retained_change(const Json& order) {
  const Json* extra = get_object_field(order, "extraInfo");
  if (extra == nullptr) return {};
  const Json* retained = member_of(*extra, "retainedChange");
  if (!is_json_truthy(retained)) return {};
  if (retained->is_object()) {
    const std::optional<std::string> status = format_json_scalar(member_of(*retained, "status"));
    if (status == "complete" || status == "canceled") return {};
  }
  return fail(
      make_invalid_data_error("Khoản thu giữ tiền thừa đang ghi dở. Vui lòng đối soát giao dịch trước khi thao tác "
                              "tiếp; không tạo lại khoản thu."));
}

}  // namespace mirel

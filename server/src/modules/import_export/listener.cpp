/*
 * Reacts to two recall events by rewriting multiRecallInfo inside an import order's extraInfo.
 * Both handlers filter the payload, look the order up within its shop, change a copy of extraInfo
 * and write it back. A payload that does not apply returns success, so the handler that raised the
 * event is not stopped by it.
 */
#include "modules/import_export/listener.hpp"

#include <optional>
#include <string>

#include "modules/events/import_export.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"
#include "modules/events/money.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

namespace {

// A payload's `type`: a number as it is, a text trimmed and parsed, true 1
// and false 0; none for anything else, and for a text that does not parse
// unless `unreadable_text_is_zero`.
std::optional<double> read_payload_type(const Json& value, bool unreadable_text_is_zero) {
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (!value.is_string()) return std::nullopt;
  // Numeric text matches like a number, so " 11 " and 11 select the same branch in the callers.
  auto number = parse_decimal_number(trim_unicode_whitespace(value.get_ref<const std::string&>()));
  if (number) return *number;
  return unreadable_text_is_zero ? std::optional<double>(0.0) : std::nullopt;
}

Status copy_multi_recall_info(DbConn& conn, const Session& session, const Json& payload) {
  const Json& order_id = field_or_null(payload, "orderId");
  if (!order_id.is_string() || order_id.get_ref<const std::string&>().empty()) return {};
  auto type = read_payload_type(field_or_null(payload, "type"), false);
  if (!type || *type != 1) return {};
  // update_import_order takes no shop, so this lookup is what ties the write to an order of the
  // right shop. It must stay ahead of the update.
  auto order = find_import_order(conn, order_id.get<std::string>(), text_member_or(payload, "shopId", session.shopId));
  if (!order) return fail(order.error());
  if (!*order) return {};
  Json extra = object_field_or_empty(**order, "extraInfo");
  // Replaces the earlier multiRecallInfo as a whole instead of merging into it. The other keys of
  // extraInfo are kept because the stored object is the starting point.
  extra["multiRecallInfo"] = field_or_null(payload, "multiRecallInfo");
  return update_import_order(conn, order_id.get<std::string>(), Json{{"extraInfo", std::move(extra)}});
}

}  // namespace

Status remove_import_multi_recall_entry(DbConn& conn, const Session& session, const Json& entry) {
  const Json& debt = field_or_null(entry, "debtGoods");
  const Json& refer = field_or_null(debt, "referFromName");
  if (!refer.is_string() || refer.get_ref<const std::string&>() != kReferImportOrder) return {};
  // Unreadable text reads as 0 here, which is not the wanted type either, so such an entry is
  // ignored.
  auto type = read_payload_type(field_or_null(entry, "type"), true);
  if (!type || *type != static_cast<double>(kDebtGoodsShopGivesBack)) return {};
  const Json& order_id = field_or_null(debt, "referFromId");
  if (!order_id.is_string()) return {};
  auto order = find_import_order(conn, order_id.get<std::string>(), text_member_or(entry, "shopId", session.shopId));
  if (!order) return fail(order.error());
  if (!*order) return {};
  Json extra = object_field_or_empty(**order, "extraInfo");
  // Without recall data there is nothing to remove, and the order is left unwritten.
  if (!truthy_field(extra, "multiRecallInfo")) return {};
  // Only an object has keys to erase; another truthy value is written back as it was.
  if (extra["multiRecallInfo"].is_object()) {
    // The id is turned into text because object keys are texts. Erasing a key that is not there
    // changes nothing.
    extra["multiRecallInfo"].erase(json_text_numbers_exact(field_or_null(debt, "productId")));
  }
  return update_import_order(conn, order_id.get<std::string>(), Json{{"extraInfo", std::move(extra)}});
}

Status on_import_export_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload) {
  if (event == kProcessMultiRecall) return copy_multi_recall_info(conn, session, payload);
  if (event == kCancelPayDebtGoodsMultiRecallData) return remove_import_multi_recall_entry(conn, session, payload);
  return {};
}

}  // namespace mirel

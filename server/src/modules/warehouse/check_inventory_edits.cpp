/*
 * Ends a stock check either by setting its status to cancelled or by deleting its row. Both
 * functions first load the check through own_check, then test its status, and write only when both
 * steps pass, so a refused call changes nothing. The two status tests are opposites: a saved check
 * can be cancelled but not deleted, and a check in another status can be deleted but not
 * cancelled.
 */
#include "modules/warehouse/check_inventory_edits.hpp"

#include "modules/warehouse/check_inventory_record.hpp"
#include "modules/events/warehouse.hpp"
#include "store/records.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// The caller's own check with that id, or NOT_EXIST_ORDER.
Result<Json> own_check(DbConn& conn, const Session& session, const std::string& check_id) {
  auto found = find_check_inventory(conn, check_id, session.shopId, session.ownerId);
  if (!found) return fail(found.error());
  // A check of another shop or employee gives the same answer as one that does not exist, because
  // the lookup filters on both.
  if (!*found) return fail_code("NOT_EXIST_ORDER");
  return std::move(**found);
}

}  // namespace

Result<Json> cancel_check_inventory(DbConn& conn, const Session& session, const std::string& check_id) {
  auto check = own_check(conn, session, check_id);
  if (!check) return fail(check.error());
  if (read_check_status(*check) != kCheckInventorySaved) return fail_code("STATUS_INVALID_UPDATE");
  auto changed = update_rows(conn, kCheckInventoriesTable, Json{{"status", kCheckInventoryCancelled}},
                             {F::Eq("checkId", check_id)});
  if (!changed) return fail(changed.error());
  return Json::object();
}

Result<Json> delete_check_inventory(DbConn& conn, const Session& session, const std::string& check_id) {
  auto check = own_check(conn, session, check_id);
  if (!check) return fail(check.error());
  if (read_check_status(*check) == kCheckInventorySaved) {
    return fail_message("INVALID_DATA",
                        "Phiếu kiểm kê đang xử lý, không thể xóa. Vui lòng hoàn thành hoặc hủy phiếu trước khi xóa.");
  }
  auto removed =
      delete_rows(conn, kCheckInventoriesTable, {F::Eq("shopId", session.shopId), F::Eq("checkId", check_id)});
  if (!removed) return fail(removed.error());
  return Json::object();
}

}  // namespace mirel

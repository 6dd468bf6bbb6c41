/*
 * Builds the detail view of one cashier shift: its row, the cash expected in it now and its money
 * lines grouped under readable labels. The shift is first looked up within the session's shop;
 * only then are its lines summed by the database, one row per action and money source, and folded
 * into one group per label. Labels come from a constant table searched by action code, with a
 * fallback for codes it does not hold. The computed values are set on the row in memory only.
 */
#include "modules/shop_settings/shift_detail.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "modules/events/contact.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/money.hpp"
#include "modules/events/product.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/events/shop_settings.hpp"
#include "modules/shop_settings/money_sources.hpp"
#include "modules/shop_settings/shifts.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

struct ShiftActionLabel {
  std::string_view code;
  std::string_view label;
};

// Every action code the money-source writers book, with the label a shift
// shows it under (the rent events and the return through their constants);
// sorted by code in byte order for the binary search.
constexpr std::array<ShiftActionLabel, 46> kShiftActionLabels = {{
    {kAssignMoneyAction, "Thiết lập giá trị nguồn tiền"},
    {kCancelPayData, "Hủy giao dịch thanh toán"},
    {kCancelPayDebtGoodsData, "Hủy dữ liệu thanh toán hàng nợ"},
    {kCancelReturnOrder, "Hủy đơn trả hàng"},
    {kCashbackCreate, "Hoàn cọc"},
    {kChangeAddressToShip, "Thay đổi địa chỉ giao hàng"},
    {kChangeStatusImportOrder, "Thay đổi trạng thái đơn nhập hàng"},
    {kChangeStatusSellOrder, "Thay đổi trạng thái đơn bán hàng"},
    {kChangeSubStatus, "Thay đổi trạng thái đơn"},
    {kCreateCashBook, "Tạo thu chi"},
    {kCreateCustomer, "Tạo khách hàng"},
    {kCreateDebtGoods, "Tạo hàng nợ"},
    {kCreateExportOrder, "Tạo đơn xuất hàng"},
    {kCreateGroupProduct, "Tạo nhóm sản phẩm"},
    {kCreateImportOrder, "Tạo đơn nhập hàng"},
    {kCreateMoneyAction, "Tạo nguồn tiền"},
    {kCreatePayBook, "Tạo nợ"},
    {kCreateRentOrder, "Tạo đơn cho thuê"},
    {kCreateReturnOrder, "Tạo đơn trả hàng"},
    {kCreateSellOrder, "Tạo đơn bán hàng"},
    {"Delete_Account", "Xóa tài khoản"},
    {kDeleteCashBook, "Xóa thu chi"},
    {kDeleteCustomer, "Xóa khách hàng"},
    {kDeleteDebtGoods, "Xóa hàng nợ"},
    {kDeleteGroupProduct, "Xóa nhóm sản phẩm"},
    {kDeletePayBook, "Xóa nợ"},
    {"Delete_Shop", "Xóa cửa hàng"},
    {kDisableInventoryProduct, "Vô hiệu hóa tồn kho sản phẩm"},
    {kEnableInventoryProduct, "Kích hoạt tồn kho sản phẩm"},
    {kImportContacts, "Nhập danh bạ"},
    {kPayOrder, "Thanh toán đơn hàng"},
    {kPayPayBookV2, "Thanh toán nợ"},
    {kProcessCancelRentOrder, "Hủy đơn cho thuê"},
    {kProcessCompleteRentOrder, "Xử lý khách trả đồ"},
    {kProcessPickupRentOrder, "Xử lý khách nhận đồ"},
    {kRemoveCategoryProduct, "Xóa danh mục sản phẩm"},
    {kRemoveClassifyProduct, "Xóa phân loại sản phẩm"},
    {kRemoveLabelProduct, "Xóa nhãn sản phẩm"},
    {kRemoveUnitProduct, "Xóa đơn vị sản phẩm"},
    {kTransferMoneyAction, "Chuyển tiền"},
    {kUpdateCashBook, "Cập nhật thu chi"},
    {kUpdateCustomer, "Cập nhật khách hàng"},
    {kUpdateGroupProduct, "Cập nhật nhóm sản phẩm"},
    {kUpdateImportOrder, "Cập nhật đơn nhập hàng"},
    {kUpdatePayBook, "Cập nhật nợ"},
    {kUpdateSellOrder, "Cập nhật đơn bán hàng"},
}};

// The binary search would miss codes in a table that is out of order, so a misplaced entry stops
// the build. A row removed without lowering the array size is caught too: the last element would
// then have an empty code, which sorts before the others. A code entered twice in a row is not
// caught.
static_assert(std::ranges::is_sorted(kShiftActionLabels, {}, &ShiftActionLabel::code));

// Shared by lines with no action and lines whose code is not in the table, so all of these fall
// into one group.
constexpr std::string_view kUndefinedActionLabel = "undefined";

// The sums of one shift's lines per (action, money source), ordered by
// action, then money source, nulls last; the shift id is parameter 1.
constexpr std::string_view kShiftLineSumsSql =
    "SELECT \"action\", \"typeOfMoneyId\", SUM(\"amount\") FROM \"ShiftLines\" WHERE \"shiftId\" = ?1 "
    "GROUP BY \"action\", \"typeOfMoneyId\" "
    "ORDER BY \"action\" ASC NULLS LAST, \"typeOfMoneyId\" ASC NULLS LAST";

// A text column as text, or null.
Json text_or_null(const Stmt& st, int column) { return st.is_null(column) ? Json(nullptr) : Json(st.text(column)); }

// The labelled groups of the shift's line sums.
Result<Json> group_shift_actions(DbConn& conn, const std::string& shift_id) {
  auto st = conn.prepare(kShiftLineSumsSql);
  if (!st) return fail(st.error());
  st->bind(1, shift_id);
  Json groups = Json::object();
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    // The label points to constant text and not into the statement's row, so it stays valid after
    // the next step.
    const std::string_view label = st->is_null(0) ? kUndefinedActionLabel : shift_action_label(st->text_view(0));
    // SQL's SUM is null when every amount in the group is null; that counts as 0.
    const double sum = st->is_null(2) ? 0.0 : st->real(2);
    // Rows are folded by label, not by code. Two unlisted codes with sums 100 and 50 both land
    // under "undefined", giving totalAmount 150 and two details entries. A new group goes in when
    // its label first turns up.
    auto group = groups.find(std::string(label));
    if (group == groups.end())
      group = groups.emplace(std::string(label), Json{{"totalAmount", 0}, {"details", Json::array()}}).first;
    Json& total = (*group)["totalAmount"];
    total = make_json_number(read_json_f64(total) + sum);
    (*group)["details"].push_back(
        Json{{"typeOfMoneyId", text_or_null(*st, 1)}, {"totalAmount", make_json_number(sum)}});
  }
  return groups;
}

}  // namespace

std::string_view shift_action_label(std::string_view action) {
  // The search gives the first code not less than action, which may be the end or a different,
  // greater code. Both tests are needed, and the end test must come first because the end cannot
  // be dereferenced.
  auto it = std::ranges::lower_bound(kShiftActionLabels, action, {}, &ShiftActionLabel::code);
  return it != kShiftActionLabels.end() && it->code == action ? it->label : kUndefinedActionLabel;
}

Result<Json> shift_detail(DbConn& conn, const Session& session, const std::string& shift_id) {
  // This lookup must come before the sums: they filter by shift id alone, so it is what keeps a
  // shift of another shop from being shown.
  auto shift = find_shop_shift(conn, session.shopId, shift_id);
  if (!shift) return fail(shift.error());
  if (!*shift) return fail_invalid_data("Ca làm việc không tồn tại");
  auto actions = group_shift_actions(conn, shift_id);
  if (!actions) return fail(actions.error());
  Json& row = **shift;
  auto expected = expected_shift_cash(conn, row);
  if (!expected) return fail(expected.error());
  // Replaces the stored estimate in the answer, also for a closed shift. If lines were added to
  // the shift after it closed, this figure differs from the one saved at closing.
  row["estimateCash"] = make_json_number(*expected);
  row["actions"] = std::move(*actions);
  return Json{{"shift", std::move(row)}};
}

}  // namespace mirel

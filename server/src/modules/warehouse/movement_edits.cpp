/*
 * Removes a stock voucher or sets its tax flag in two stages: a reader turns the request body into
 * checked values without touching the database, then an operation looks the voucher up by id and
 * shop before it changes a row. A delete also follows the voucher's referFromName and referFromId
 * to the document behind it, and goes on when that document is gone or has reached its releasing
 * status. The first store error ends an operation; undoing writes made before it is left to the
 * caller's transaction.
 */
#include "modules/warehouse/movement_edits.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "http/field_rules.hpp"
#include "modules/events/warehouse.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

constexpr std::string_view kMissingVoucher = "Phiếu kho không tồn tại";
// Names the five kinds of kTaxFlagActions in words, so a kind added to or taken from that array
// needs the same change in this text.
constexpr std::string_view kTaxKindsOnly =
    "Chỉ phiếu kho loại Đổi tồn / Giảm tồn / Kiểm kê / Tạo tồn / Tắt tồn mới được thay đổi trạng thái thuế";
constexpr std::array<std::int64_t, 5> kTaxFlagActions{kActionStockAdjusted, kActionStockOpened, kActionExportOrder,
                                                      kActionStockTrackingOff, kActionStockCheck};

// A voucher of another shop gets the same refusal as one that does not exist, since both id and
// shop are in the filter.
Result<Json> find_shop_movement(DbConn& conn, const Session& session, const std::string& warehouse_id) {
  auto row =
      select_first_row(conn, "WareHouses", {F::Eq("warehouseId", warehouse_id), F::Eq("shopId", session.shopId)});
  if (!row) return fail(row.error());
  if (!*row) return fail_message("INVALID_DATA", std::string(kMissingVoucher));
  return std::move(**row);
}

// The document a voucher refers to: its table, key column, status column
// and the status that lets the voucher go (none: the document must be gone).
struct ReferredDocument {
  std::string_view kind;
  std::string_view table;
  std::string_view key;
  std::string_view status;
  std::optional<std::int64_t> released_by;
};
// The first entry whose kind matches decides, so kinds must stay distinct. A sell order with
// statusOfOrder 6 lets its voucher go, with 2 it does not; an export order has no releasing
// status, so its mere existence blocks and the empty status name is not read.
constexpr std::array<ReferredDocument, 6> kReferred{{
    {kReferExportOrder, "ExportOrders", "orderId", "", std::nullopt},
    {kReferCheckInventory, "CheckInventories", "checkId", "status", 3},
    {kReferImportOrder, "ImportOrders", "orderId", "status", 3},
    {kReferSellOrder, "SellOrders", "orderId", "statusOfOrder", 6},
    {kReferRentOrder, "SellOrders", "orderId", "statusOfOrder", 6},
    {kReferRepairOrder, "SellOrders", "orderId", "statusOfOrder", 6},
}};

// A stored status as an integer; a missing key reads -1.
std::int64_t stored_status(const Json& row, std::string_view key) {
  const Json* value = member_of(row, key);
  // -1 equals no released_by value of kReferred, so a document lacking its status key still counts
  // as standing.
  if (value == nullptr) return -1;
  // A status kept as text compares like a number: " 6 " is trimmed and gives 6, while text that
  // does not parse gives 0.
  if (value->is_string()) {
    auto n = parse_decimal_number(trim_unicode_whitespace(value->get_ref<const std::string&>()));
    return n ? saturating_trunc_to_i64(*n) : 0;
  }
  return value->is_number() || value->is_boolean() ? saturating_trunc_to_i64(read_json_f64(*value)) : 0;
}

// True means the delete must be refused. A voucher without a text referFromName, or with a kind
// not listed in kReferred, has no document to wait for and gives false.
Result<bool> referred_document_stands(DbConn& conn, const Session& session, const Json& movement) {
  const Json* kind = member_of(movement, "referFromName");
  if (kind == nullptr || !kind->is_string()) return false;
  for (const auto& doc : kReferred) {
    if (doc.kind != kind->get_ref<const std::string&>()) continue;
    auto row = select_first_row(
        conn, doc.table,
        {F::Eq(FieldName(doc.key), field_or_null(movement, "referFromId")), F::Eq("shopId", session.shopId)});
    if (!row) return fail(row.error());
    if (!*row) return false;
    return !doc.released_by || stored_status(**row, doc.status) != *doc.released_by;
  }
  return false;
}

constexpr FieldRule kWarehouseIdRules[] = {{"warehouseId", FieldKind::NonEmptyText, true, false}};

// check_fields must pass first: at() throws on a missing key, and get needs a text.
Result<std::string> read_warehouse_id(const Json& body) {
  if (auto ok = check_fields(body, kWarehouseIdRules); !ok) return fail(ok.error());
  return body.at("warehouseId").get<std::string>();
}

}  // namespace

Result<std::string> read_movement_delete_body(Json& body) { return read_warehouse_id(body); }

Result<Json> delete_movement(DbConn& conn, const Session& session, const std::string& warehouse_id) {
  auto movement = find_shop_movement(conn, session, warehouse_id);
  if (!movement) return fail(movement.error());
  // Runs before the first delete, so a refusal leaves both tables as they were.
  auto stands = referred_document_stands(conn, session, *movement);
  if (!stands) return fail(stands.error());
  if (*stands) return fail_code("CAN_NOT_DELETE_WHEN_REFER_ALIVE");
  // Lines go before their voucher, both by shop and id. If the second delete fails, the lines are
  // already removed and the caller has to roll back.
  for (const char* table : {"WareHouseLines", "WareHouses"}) {
    auto removed = delete_rows(conn, table, {F::Eq("shopId", session.shopId), F::Eq("warehouseId", warehouse_id)});
    if (!removed) return fail(removed.error());
  }
  return Json::object();
}

Result<TaxFlagChange> read_tax_flag_body(Json& body) {
  auto id = read_warehouse_id(body);
  if (!id) return fail(id.error());
  const Json* flag = member_of(body, "validTax");
  if (flag != nullptr && flag->is_boolean()) return TaxFlagChange{std::move(*id), flag->get<bool>()};
  if (flag == nullptr || !flag->is_string()) return fail_code("validate");
  std::string text = flag->get<std::string>();
  // The cast to unsigned char matters because tolower is undefined for negative char values.
  // Nothing is trimmed, so "TRUE" is accepted and " true" is refused.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  if (text != "true" && text != "false") return fail_code("validate");
  return TaxFlagChange{std::move(*id), text == "true"};
}

Result<Json> change_movement_tax_flag(DbConn& conn, const Session& session, const TaxFlagChange& change) {
  auto movement = find_shop_movement(conn, session, change.warehouseId);
  if (!movement) return fail(movement.error());
  // The kind is judged from the stored row, not from the request, so the voucher has to be loaded
  // before the update.
  const std::int64_t action = integer_field(*movement, "action");
  if (std::find(kTaxFlagActions.begin(), kTaxFlagActions.end(), action) == kTaxFlagActions.end())
    return fail_message("INVALID_DATA", std::string(kTaxKindsOnly));
  auto updated =
      update_rows(conn, "WareHouses", Json{{"validTax", change.validTax}}, {F::Eq("warehouseId", change.warehouseId)});
  if (!updated) return fail(updated.error());
  return Json{{"validTax", change.validTax}};
}

}  // namespace mirel

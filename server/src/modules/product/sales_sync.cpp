#include "modules/product/sales_sync.hpp"

#include <algorithm>
#include <vector>

#include "app/seeds.hpp"
#include "lock/roles_hash.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/sales_product_fields.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

using F = StoreFilter;

// The columns of a synced product: the product-list columns less those the
// sales screen does without, then expiryDate and lastUpdatedAt, then (/delta)
// active; then any column the sync itself reads that is not among them.
std::vector<FieldName> build_sync_columns(bool with_active) {
  std::vector<FieldName> columns = product_list_columns_except(
      std::vector<std::string_view>(kSalesLeftOutColumns.begin(), kSalesLeftOutColumns.end()));
  columns.push_back("expiryDate");
  columns.push_back("lastUpdatedAt");
  if (with_active) columns.push_back("active");
  for (FieldName needed :
       {"updatedAt", "productId", "enableInventory", "noInventory", "outOfStock", "noStoreNotSale", "isTopping"})
    if (std::find(columns.begin(), columns.end(), needed) == columns.end()) columns.push_back(needed);
  return columns;
}

const std::vector<FieldName>& sync_columns(bool with_active) {
  static const std::vector<FieldName> without = build_sync_columns(false);
  static const std::vector<FieldName> with = build_sync_columns(true);
  return with_active ? with : without;
}

// The canonical time text of epoch milliseconds read from a number (cut
// toward zero, saturating), or none beyond the calendar.
std::optional<std::string> sync_time_text(double millis) { return format_time_millis(saturating_trunc_to_i64(millis)); }

// A position in (updatedAt, productId) order.
struct SyncPosition {
  std::string updated_at;
  std::string product_id;
};

// The position a cursor names, or none when it is not usable.
std::optional<SyncPosition> read_sync_cursor(std::string_view cursor) {
  const std::size_t sep = cursor.find('_');
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string_view number = cursor.substr(0, sep);
  const std::string_view id = cursor.substr(sep + 1);
  if (number.empty() || id.empty()) return std::nullopt;
  const std::optional<double> millis = parse_decimal_number(number);
  if (!millis) return std::nullopt;
  std::optional<std::string> time = sync_time_text(*millis);
  if (!time) return std::nullopt;
  return SyncPosition{std::move(*time), std::string(id)};
}

// The cursor of a row: its updatedAt in epoch milliseconds (0 when it is no
// readable time text), "_", its productId (empty when it is no text).
std::string sync_cursor_of(const Json& row) {
  const Json* updated = member_of(row, "updatedAt");
  std::int64_t millis = 0;
  if (updated && updated->is_string())
    millis = parse_time_text_millis(updated->get_ref<const std::string&>()).value_or(0);
  return std::to_string(millis) + "_" + text_member(row, "productId");
}

// Not to be offered at the counter: never a topping; with stock kept, when
// the stock held back covers the stock; else the out-of-stock mark.
bool is_unavailable_for_sale(const Json& row) {
  if (truthy_field(row, "isTopping")) return false;
  if (truthy_field(row, "enableInventory"))
    return number_field(row, "noStoreNotSale") >= number_field(row, "noInventory");
  return truthy_field(row, "outOfStock");
}

Result<SalesSyncQuery> with_checked_cursor(const QueryParams& query, SalesSyncQuery checked) {
  const std::string* cursor = query.get("cursor");
  if (cursor && !cursor->empty()) {
    if (cursor->size() > kMaxSalesCursorBytes) return fail_validate();
    checked.cursor = *cursor;
  }
  return checked;
}

}  // namespace

Result<SalesSyncQuery> read_sales_init_query(const QueryParams& query) { return with_checked_cursor(query, {}); }

Result<SalesSyncQuery> read_sales_delta_query(const QueryParams& query) {
  const std::string* since = query.get("since");
  const std::optional<double> millis = since ? parse_decimal_number(*since) : std::nullopt;
  if (!millis || !(*millis >= 0)) return fail_validate();
  return with_checked_cursor(query, SalesSyncQuery{.since = *millis});
}

std::string admin_roles_hash(const Json& admin_role) {
  const Json* permissions = member_of(admin_role, "array");
  return permissions ? roles_hash_of(*permissions) : std::string("none");
}

Result<Json> serve_sales_product_sync(DbConn& conn, std::string_view shop_id, std::optional<double> since,
                                      std::optional<std::string> cursor) {
  const std::int64_t server_time = get_now_millis();

  std::vector<StoreFilter> filters{F::Eq("shopId", std::string(shop_id))};
  if (!since) filters.push_back(F::Eq("active", true));
  std::optional<SyncPosition> position = cursor ? read_sync_cursor(*cursor) : std::nullopt;
  if (position) {
    // The first condition only repeats what the second implies: it lets the
    // read start at the position in the updatedAt index instead of walking
    // every earlier product of the shop.
    filters.push_back(F::Ge("updatedAt", position->updated_at));
    filters.push_back(F::Or(
        {F::Gt("updatedAt", position->updated_at),
         F::And({F::Eq("updatedAt", position->updated_at), F::Gt("productId", std::move(position->product_id))})}));
  } else if (since) {
    // A moment beyond the calendar compares with no time: nothing is newer.
    filters.push_back(F::Gt("updatedAt", sync_time_text(*since).value_or("")));
  }
  // Stored products always have both keys, so nulls need no place of their
  // own and the (shopId, active, updatedAt) index gives the first term of
  // the active products' order (only ties are sorted by productId).
  StoreQuery query{.limit = kSalesSyncBatchSize,
                   .filters = std::move(filters),
                   .order = {{"updatedAt", false, true}, {"productId", false, true}},
                   .columns = sync_columns(since.has_value())};
  if (!since) query.index = {"shopId", "active", "updatedAt"};
  auto rows = select_rows(conn, "Products", std::move(query));
  if (!rows) return fail(rows.error());

  Json next_cursor = nullptr;
  if (std::ssize(*rows) >= kSalesSyncBatchSize) next_cursor = sync_cursor_of(rows->back());
  Json products = Json::array();
  for (Json& row : *rows) {
    const bool unavailable = is_unavailable_for_sale(row);
    append_json_member(row, "unavailable", unavailable);
    keep_first_images(row);
    products.push_back(std::move(row));
  }
  static const std::string roles_hash = admin_roles_hash(SEEDS().adminRole);
  // Keys appended by moving: a growing object would copy the batch.
  Json answer = Json::object();
  append_json_member(answer, "products", std::move(products));
  append_json_member(answer, "nextCursor", std::move(next_cursor));
  append_json_member(answer, "serverTime", server_time);
  append_json_member(answer, "schemaVersion", kSalesSyncSchemaVersion);
  append_json_member(answer, "rolesHash", roles_hash);
  return answer;
}

Result<Json> sync_sales_products(DbConn& conn, const Session& session, const SalesSyncQuery& query) {
  return serve_sales_product_sync(conn, session.shopId, query.since, query.cursor);
}

}  // namespace mirel

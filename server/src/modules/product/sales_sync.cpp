#include "modules/product/sales_sync.hpp"

#include <algorithm>
#include <vector>

#include "app/seeds.hpp"
#include "base/json_text.hpp"
#include "lock/roles_hash.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_row_text.hpp"
#include "modules/product/sales_list.hpp"
#include "modules/product/sales_product_fields.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/json_writer.hpp"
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

namespace {

// The columns the batch's `unavailable` is read from, kept beside each row's
// text, and their places among them.
constexpr FieldName kSyncKeptColumns[] = {"isTopping", "enableInventory", "noStoreNotSale", "noInventory",
                                          "outOfStock"};
// The most a row's `unavailable` flag adds to its text.
constexpr std::size_t kUnavailableBytes = sizeof(",\"unavailable\":false}");
enum SyncKept : std::size_t { kKeptTopping, kKeptWithStock, kKeptHeldBack, kKeptStock, kKeptOutOfStock };

// Not to be offered at the counter, of the kept columns of row i: never a
// topping; with stock kept, when the stock held back covers the stock; else
// the out-of-stock mark.
bool is_unavailable_in_batch(const ProductTextRows& rows, std::size_t i) {
  if (is_value_truthy(rows.kept(i, kKeptTopping))) return false;
  if (is_value_truthy(rows.kept(i, kKeptWithStock)))
    return read_json_f64(rows.kept(i, kKeptHeldBack)) >= read_json_f64(rows.kept(i, kKeptStock));
  return is_value_truthy(rows.kept(i, kKeptOutOfStock));
}

// The batch's ids in its order, and its next cursor: the (updatedAt,
// productId) read alone on the index, the rows then read by id.
struct SyncBatchKeys {
  std::vector<std::string> ids;
  Json next_cursor;
};

Result<SyncBatchKeys> sync_batch_keys(DbConn& conn, std::string_view shop_id, std::optional<double> since,
                                      std::optional<std::string> cursor) {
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
                   .columns = std::vector<FieldName>{"productId", "updatedAt"}};
  if (!since) query.index = {"shopId", "active", "updatedAt"};
  auto rows = select_rows(conn, "Products", std::move(query));
  if (!rows) return fail(rows.error());
  SyncBatchKeys keys{.ids = {}, .next_cursor = nullptr};
  if (std::ssize(*rows) >= kSalesSyncBatchSize) keys.next_cursor = sync_cursor_of(rows->back());
  keys.ids.reserve(rows->size());
  for (const Json& row : *rows) keys.ids.push_back(text_member(row, "productId"));
  return keys;
}

}  // namespace

Result<std::string> sales_product_sync_body(DbConn& conn, std::string_view shop_id, std::optional<double> since,
                                            std::optional<std::string> cursor) {
  const std::int64_t server_time = get_now_millis();
  auto keys = sync_batch_keys(conn, shop_id, since, std::move(cursor));
  if (!keys) return fail(keys.error());
  std::string body = "{\"error\":null,\"products\":[";
  const std::size_t list_start = body.size();
  auto read = product_rows_text(
      conn, keys->ids, sync_columns(since.has_value()),
      ProductTextOptions{.kept = {std::begin(kSyncKeptColumns), std::end(kSyncKeptColumns)},
                         .first_element_only = {"images", "variantImages"}},
      [&](const ProductTextRows& rows, std::size_t i) {
        if (body.size() == list_start)
          body.reserve(list_start + list_room(keys->ids.size(), rows.text_bytes() + rows.size() * kUnavailableBytes,
                                              rows.size()));
        else body += ',';
        rows.append_row(body, i);
        body.pop_back();  // the row's closing brace: the flag follows its own columns
        body += is_unavailable_in_batch(rows, i) ? ",\"unavailable\":true}" : ",\"unavailable\":false}";
      });
  if (!read) return fail(read.error());
  static const std::string roles_hash = admin_roles_hash(SEEDS().adminRole);
  body += "],\"nextCursor\":";
  append_json_text(body, keys->next_cursor);
  body += ",\"serverTime\":";
  append_json_text(body, Json(server_time));
  body += ",\"schemaVersion\":";
  append_json_text(body, Json(kSalesSyncSchemaVersion));
  body += ",\"rolesHash\":";
  append_json_text(body, Json(roles_hash));
  body += '}';
  return body;
}

Result<Json> serve_sales_product_sync(DbConn& conn, std::string_view shop_id, std::optional<double> since,
                                      std::optional<std::string> cursor) {
  auto body = sales_product_sync_body(conn, shop_id, since, std::move(cursor));
  if (!body) return fail(body.error());
  auto answer = parse_json_text(*body);
  if (!answer) fatal("the sales sync wrote no JSON: " + answer.error());
  answer->erase("error");
  return std::move(*answer);
}

Result<std::string> sync_sales_products_body(DbConn& conn, const Session& session, const SalesSyncQuery& query) {
  return sales_product_sync_body(conn, session.shopId, query.since, query.cursor);
}

}  // namespace mirel

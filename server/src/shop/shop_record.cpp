/*
 * Looks up and changes a shop's row, with one query behind every lookup. Its outer Result carries
 * a database failure and its inner optional a missing row, which the wrappers turn into their own
 * errors. A list edit chains a read, the caller's change and a whole-column write, so a write by
 * another between them would be lost unless the lock spans all three.
 */
#include "shop/shop_record.hpp"

#include "store/records.hpp"

namespace mirel {

Result<std::optional<Json>> find_shop_row(DbConn& conn, std::string_view shop_id, ShopColumns columns) {
  StoreQuery query;
  query.limit = 1;
  query.filters = {StoreFilter::Eq("shopId", Json(std::string(shop_id)))};
  query.columns = std::move(columns);
  auto rows = select_rows(conn, kShopsTable, std::move(query));
  if (!rows) return fail(rows.error());
  if (rows->empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(rows->front()));
}

Result<Json> get_shop_or_not_exist(DbConn& conn, std::string_view shop_id, ShopColumns columns) {
  auto row = find_shop_row(conn, shop_id, std::move(columns));
  if (!row) return fail(row.error());
  if (!*row) return fail_code("NOT_EXIST_SHOP");
  return std::move(**row);
}

Result<Json> find_shop_or_not_auth(DbConn& conn, std::string_view shop_id, ShopColumns columns) {
  auto row = find_shop_row(conn, shop_id, std::move(columns));
  if (!row) return fail(row.error());
  if (!*row) return fail(ApiError::not_auth());
  return std::move(**row);
}

Status update_shop_row(DbConn& conn, std::string_view shop_id, const Json& changes) {
  auto changed = update_rows(conn, kShopsTable, changes, {StoreFilter::Eq("shopId", Json(std::string(shop_id)))});
  if (!changed) return fail(changed.error());
  return {};
}

Status update_shop_fields(DbConn& conn, std::string_view shop_id,
                          const std::vector<std::pair<std::string, double>>& amounts) {
  // The amount is added to the stored number, not put in its place: 500 with an amount of -200
  // becomes 300.
  auto written = increment_columns(conn, kShopsTable, amounts, {StoreFilter::Eq("shopId", std::string(shop_id))});
  if (!written) return fail(written.error());
  return {};
}

Result<Json> edit_shop_list(DbConn& conn, std::string_view shop_id, std::string_view key, const ShopListEdit& edit) {
  auto shop = get_shop_or_not_exist(conn, shop_id, std::vector<FieldName>{key});
  if (!shop) return fail(shop.error());
  Json list = clone_json_array_field(*shop, key);
  // The edit works on this local copy, so one that appends 3 to [1, 2] and then refuses leaves [1,
  // 2] in the row.
  if (auto edited = edit(list); !edited) return fail(edited.error());
  Json changes = Json::object();
  // Copied, not moved, because the list is also the return value.
  changes[std::string(key)] = list;
  if (auto written = update_shop_row(conn, shop_id, changes); !written) return fail(written.error());
  return list;
}

}  // namespace mirel

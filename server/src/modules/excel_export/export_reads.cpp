#include "modules/excel_export/export_reads.hpp"

#include <utility>

#include "store/metadata.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::string_view kShopLabelLists[] = {"typesOfMoney",      "feeClassifies",    "incomeClassifies",
                                                "productCategories", "importClassifies", "exportClassifies"};

Json sql_cell_to_json(const Stmt& stmt, int i) {
  switch (stmt.column_type(i)) {
    case SQLITE_INTEGER:
      return stmt.int64(i);
    case SQLITE_FLOAT:
      return make_json_number(stmt.real(i));
    case SQLITE_TEXT:
      return Json(std::string(stmt.text_view(i)));
    default:
      return nullptr;
  }
}

}  // namespace

Result<Json> load_export_shop(DbConn& conn, std::string_view shop_id) {
  auto row = select_row_by_pk(conn, "Shops", shop_id);
  if (!row) return fail(row.error());
  if (!*row) return fail_invalid_data("Không tìm thấy cửa hàng");
  return std::move(**row);
}

void add_labels_from_list(ExportLabelMaps& labels, const Json& list) {
  if (!list.is_array()) return;
  for (const Json& item : list) {
    labels.insert_or_assign(json_value_text(field_or_null(item, "id")),
                            json_text_null_as_empty(member_of(item, "label")));
  }
}

Result<ExportLabelMaps> load_export_label_maps(DbConn& conn, const Json& shop) {
  ExportLabelMaps labels;
  auto seeded = load_metadata_group(conn, "initFeeClassifies");
  if (!seeded) return fail(seeded.error());
  add_labels_from_list(labels, *seeded);
  for (std::string_view key : kShopLabelLists) add_labels_from_list(labels, field_or_null(shop, key));
  auto employees = select_rows(conn, "Employees",
                               StoreQuery{.filters = {StoreFilter::Eq("shopId", field_or_null(shop, "shopId"))},
                                          .columns = std::vector<FieldName>{"userId", "nameUserInShop"}});
  if (!employees) return fail(employees.error());
  for (const Json& employee : *employees) {
    labels.insert_or_assign(json_text_null_as_empty(member_of(employee, "userId")),
                            json_text_null_as_empty(member_of(employee, "nameUserInShop")));
  }
  return labels;
}

Result<ExportShopLabels> load_export_shop_labels(DbConn& conn, std::string_view shop_id) {
  auto shop = load_export_shop(conn, shop_id);
  if (!shop) return fail(shop.error());
  auto labels = load_export_label_maps(conn, *shop);
  if (!labels) return fail(labels.error());
  return ExportShopLabels{std::move(*shop), std::move(*labels)};
}

Json lookup_label(const ExportLabelMaps& labels, const Json& id) {
  if (id.is_null()) return nullptr;
  auto it = labels.find(json_value_text(id));
  if (it == labels.end()) return nullptr;
  return it->second;
}

Result<std::vector<Json>> query_json_rows(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params) {
  auto stmt = conn.prepare_uncached(sql);
  if (!stmt) return fail(stmt.error());
  stmt->bind_all(params);
  const int columns = stmt->column_count();
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) names.emplace_back(stmt->column_name(i));
  std::vector<Json> rows;
  for (;;) {
    auto more = stmt->step();
    if (!more) return fail(more.error());
    if (!*more) break;
    Json row = Json::object();
    for (int i = 0; i < columns; ++i) row[names[static_cast<std::size_t>(i)]] = sql_cell_to_json(*stmt, i);
    rows.push_back(std::move(row));
  }
  return rows;
}

double get_shop_offset_hours(const Json& shop) {
  const Json* offset = member_of(shop, "offsetGMT");
  if (offset != nullptr && offset->is_number()) return offset->get<double>();
  return 7;
}

}  // namespace mirel

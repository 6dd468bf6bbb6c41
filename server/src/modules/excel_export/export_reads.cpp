/*
 * Loads the shop row and builds from it one table that turns ids of several kinds into names. The
 * shop comes first because its own lists and its shopId feed the table; the first failed read ends
 * the load, and lookup_label then works on the finished table without the database.
 */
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

}  // namespace

Result<Json> load_export_shop(DbConn& conn, std::string_view shop_id) {
  auto row = select_row_by_pk(conn, "Shops", shop_id);
  if (!row) return fail(row.error());
  // A failed read is passed on above; an empty inner value means the query worked but found no
  // shop.
  if (!*row) return fail_invalid_data("Không tìm thấy cửa hàng");
  return std::move(**row);
}

void add_labels_from_list(ExportLabelMaps& labels, const Json& list) {
  if (!list.is_array()) return;
  for (const Json& item : list) {
    // Overwriting makes the order of calls the order of precedence; an insert that keeps existing
    // keys would reverse it.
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
  // Employees share the table with the lists, so a userId equal to an earlier id takes over its
  // label.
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
  // The id must be turned into text as the list ids were when stored, or numeric ids would not
  // match.
  auto it = labels.find(json_value_text(id));
  if (it == labels.end()) return nullptr;
  return it->second;
}

double get_shop_offset_hours(const Json& shop) {
  const Json* offset = member_of(shop, "offsetGMT");
  // An offset stored as text counts as missing; fractional offsets such as 5.5 are kept.
  if (offset != nullptr && offset->is_number()) return offset->get<double>();
  return 7;
}

}  // namespace mirel

#pragma once
// The reads every export sheet shares: the shop row, the label table that
// turns ids (money sources, income and expense kinds, categories, reasons,
// employees) into names, and a raw query into JSON rows. All run on the
// caller's connection: an export's read snapshot (store/read_snapshot.hpp) or
// the live one under the database lock.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/json_rows.hpp"

namespace mirel {

// The session shop's Shops row; INVALID_DATA "Không tìm thấy cửa hàng" when
// there is none.
Result<Json> load_export_shop(DbConn& conn, std::string_view shop_id);

// Id text -> label text.
using ExportLabelMaps = std::unordered_map<std::string, std::string>;

// The shop row with its label table, for the exports that name ids.
struct ExportShopLabels {
  Json shop;
  ExportLabelMaps labels;
};
// load_export_shop, then load_export_label_maps.
Result<ExportShopLabels> load_export_shop_labels(DbConn& conn, std::string_view shop_id);

// Adds {id, label} entries of a JSON list (a later id replaces an earlier
// one); anything but a list adds nothing.
void add_labels_from_list(ExportLabelMaps& labels, const Json& list);

// The seeded expense kinds ("initFeeClassifies"), then the shop's
// typesOfMoney, feeClassifies, incomeClassifies, productCategories,
// importClassifies and exportClassifies, then the shop's employees (userId
// -> nameUserInShop); later sources win.
Result<ExportLabelMaps> load_export_label_maps(DbConn& conn, const Json& shop);

// The label of an id (a text by its contents, a number by its digits) as a
// JSON text; null for null and for an id without a label.
Json lookup_label(const ExportLabelMaps& labels, const Json& id);

// The shop's offsetGMT when it is a JSON number, else 7.
double get_shop_offset_hours(const Json& shop);

}  // namespace mirel

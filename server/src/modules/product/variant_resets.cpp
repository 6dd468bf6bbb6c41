#include "modules/product/variant_resets.hpp"

#include <optional>
#include <string>
#include <unordered_map>

#include "modules/product/base_products.hpp"
#include "modules/product/classify_stock.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// A stock check that is completed; saved (2) and cancelled (3) checks move
// no stock.
constexpr std::int64_t kCheckCompleted = 1;

// Product id text -> the first line naming it.
std::unordered_map<std::string, const Json*> first_lines_by_product(const Json& lines) {
  std::unordered_map<std::string, const Json*> first;
  for (const Json& line : lines) first.try_emplace(json_text_whole_as_integer(member_of(line, "productId")), &line);
  return first;
}

// changeMoney as a number: a JSON number, a boolean, or a text that reads
// once trimmed; none for anything else (which skips the variant).
std::optional<double> change_money(const Json& entry) {
  const Json* money = member_of(entry, "changeMoney");
  if (money && money->is_boolean()) return money->get<bool>() ? 1.0 : 0.0;
  return present_number(money);
}

}  // namespace

Status apply_checked_stock(DbConn& conn, const Json& payload) {
  const Json& check = field_or_null(payload, "checkInventory");
  if (integer_field(check, "status") != kCheckCompleted) return {};
  const auto lines = first_lines_by_product(array_field_or_empty(check, "lines"));
  const BaseProducts base(field_or_null(payload, "mapProducts"));
  for (const auto& [classify_id, product] : base.entries()) {
    if (!truthy_field(*product, "enableInventory")) continue;
    auto line = lines.find(text_member(*product, "productId"));
    if (line == lines.end()) continue;
    ClassifyUnitValues values;
    values.base_stock = present_number_field(*line->second, "quantity");
    if (auto written = write_classify_unit_values(conn, *product, classify_id, values); !written) return written;
  }
  return {};
}

Status apply_import_price_change(DbConn& conn, const Json& payload) {
  const Json& changes = field_or_null(payload, "mapChangeProductData");
  const BaseProducts base(field_or_null(payload, "mapProducts"));
  for (const auto& [classify_id, product] : base.entries()) {
    const Json* entry = member_of(changes, classify_id);
    if (!entry) continue;
    const std::optional<double> money = change_money(*entry);
    if (!money || *money == 0) continue;
    ClassifyUnitValues values;
    values.base_cost = present_number_field(*entry, "newPriceCost");
    if (auto written = write_classify_unit_values(conn, *product, classify_id, values); !written) return written;
  }
  return {};
}

}  // namespace mirel

#include "modules/product/update_checks.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "modules/product/group_body.hpp"
#include "modules/product/group_fields.hpp"
#include "modules/product/group_rows.hpp"
#include "modules/product/name_key.hpp"
#include "modules/product/product_table.hpp"
#include "modules/product/units.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The kind as a number, compared exactly (no cut to an integer): a text must
// read as a decimal number; null, lists and objects have no kind.
std::optional<double> exact_kind(const Json* value) {
  if (!value || value->is_null() || value->is_array() || value->is_object()) return std::nullopt;
  if (value->is_string()) {
    auto number = parse_decimal_number(trim_unicode_whitespace(value->get_ref<const std::string&>()));
    if (!number) return std::nullopt;
    return *number;
  }
  return read_json_f64(*value);
}

}  // namespace

// Topping and ingredient marks over the body alone.
Status check_topping_ingredient_marks(const Json& classifies) {
  for (const Json& classify : classifies) {
    if (!unit_list_has_topping_or_ingredient(&array_field_or_empty(classify, "productUnits"))) continue;
    if (classifies.size() > 1)
      return fail(make_invalid_data_error("Sản phẩm topping / nguyên liệu chỉ được phép có 1 phân loại"));
    break;
  }
  for (const Json& classify : classifies) {
    const Json& units = array_field_or_empty(classify, "productUnits");
    if (unit_list_has_topping_or_ingredient(&units) && units.size() >= 2)
      return fail(make_invalid_data_error("Sản phẩm topping / nguyên liệu chỉ được phép có 1 đơn vị tính"));
    for (const Json& unit : units) {
      if (!unit.is_object()) continue;
      const auto kind = exact_kind(member_of(unit, "type"));
      if (truthy_field(unit, "isIngredient") && kind != 1.0)
        return fail(make_invalid_data_error("Sản phẩm nguyên liệu phải là sản phẩm loại đơn"));
      if (truthy_field(unit, "isTopping") && kind == 4.0)
        return fail(make_invalid_data_error("Sản phẩm topping không được là loại combo"));
    }
  }
  return {};
}

// A stored topping or ingredient stays one classify of one unit; a topping
// does not become a combo; an ingredient keeps its mark and its kind.
Status check_stored_marks(const std::vector<Json>& stored, const Json& classifies) {
  for (const Json& row : stored) {
    const bool topping = truthy_field(row, "isTopping");
    const bool ingredient = truthy_field(row, "isIngredient");
    if (!topping && !ingredient) continue;
    if (classifies.size() != 1)
      return fail(make_invalid_data_error(
          "Sản phẩm topping / nguyên liệu chỉ được phép có 1 phân loại — không thể chuyển sang nhiều phân loại"));
    const Json& units = array_field_or_empty(classifies[0], "productUnits");
    if (units.size() >= 2)
      return fail(make_invalid_data_error(
          "Sản phẩm topping / nguyên liệu chỉ được phép có 1 đơn vị tính — không thể chuyển sang nhiều đơn vị"));
    static const Json no_unit = Json::object();
    const Json& unit = units.empty() ? no_unit : units[0];
    if (topping && integer_field(unit, "type") == 4)
      return fail(make_invalid_data_error("Sản phẩm topping không được đổi sang loại combo"));
    if (ingredient) {
      const Json* mark = member_of(unit, "isIngredient");
      const Json* stored_mark = member_of(row, "isIngredient");
      if (!mark || !json_strictly_equal(*mark, *stored_mark))
        return fail(make_invalid_data_error("Không được bỏ đánh dấu nguyên liệu của sản phẩm đang là nguyên liệu"));
      if (number_field(unit, "type") != number_field(row, "type"))
        return fail(make_invalid_data_error("Không được đổi loại của sản phẩm đang là nguyên liệu"));
    }
  }
  return {};
}

// The name key may be held only by the group itself: the checksum finds the
// candidates, the slug decides.
Status check_name_not_used_by_other_group(DbConn& conn, const Session& session, const std::string& name,
                                          const Json& first_row) {
  const std::string slug = product_name_slug(name);
  // The name key's index finds the few candidates; without it the order by
  // classifyId leads SQLite to walk every product of the shop.
  auto rows = select_rows(conn, kProductsTable,
                          StoreQuery{.filters = {StoreFilter::Eq("active", true), StoreFilter::Eq("shopId", session.shopId),
                                                 StoreFilter::Eq("crcSlug", slug_checksum(slug))},
                                     .order = {{"classifyId", false}},
                                     .columns = std::vector<FieldName>{"groupId", "slug"},
                                     .index = {"shopId", "active", "crcSlug"}});
  if (!rows) return fail(rows.error());
  for (const Json& row : *rows) {
    if (text_member(row, "slug") != slug) continue;
    if (json_values_differ(member_of(row, "groupId"), member_of(first_row, "groupId")))
      return fail_code("SAME_PRODUCT_NAME_WITH_OTHER_PRODUCT");
    break;
  }
  return {};
}

// Every unit that names a stored row names a row of its own classify, with
// its unit id and ratio unchanged, and every live row is named exactly once.
Status match_body_with_stored_rows(const Json& classifies, const std::vector<Json>& stored) {
  const auto invalid_update = [] { return fail_code("INVALID_DATA_UPDATE"); };
  std::vector<std::string> noted;
  for (const Json& classify : classifies) {
    const Json units = clone_array_or_empty(member_of(classify, "productUnits"));
    if (auto r = check_unit_list(units); !r) return fail(r.error());
    const auto classify_id = nonempty_text_member(classify, "classifyId");
    for (const Json& unit : units) {
      auto product_id = nonempty_text_member(unit, "productId");
      if (!product_id) continue;
      const Json* row = find_row_by_product_id(stored, *product_id);
      if (!classify_id || !row || text_member(*row, "classifyId") != *classify_id) return invalid_update();
    }
    if (auto r = check_unit_ratios_unique(build_classify_units(classify)); !r) return fail(r.error());
    for (const Json& unit : units) {
      const Json* row = existing_row_if_entry_has_id(unit, stored);
      const Json* meta = member_of(unit, "metaInfo");
      if (rent_price_tables_changed(meta, row_meta_info(row)) &&
          !is_valid_rent_price_table(member_of(*meta, "priceRentTables")))
        return fail(make_invalid_data_error("Bảng giá thuê không hợp lệ"));
      auto product_id = nonempty_text_member(unit, "productId");
      if (!product_id) continue;
      noted.push_back(*product_id);
      if (!row) return invalid_update();
      if (number_field(unit, "ratioToBaseUnit") != number_field(*row, "ratioToBaseUnit") ||
          number_field(unit, "unitId") != number_field(*row, "unitId"))
        return invalid_update();
    }
  }
  std::vector<std::string> stored_ids = product_ids_of_rows(stored);
  std::sort(noted.begin(), noted.end());
  std::sort(stored_ids.begin(), stored_ids.end());
  if (noted != stored_ids) return invalid_update();
  return {};
}

// Stored classifies keep their ids; new ones get a fresh id.
Result<Json> settle_classify_ids(Json& classifies, const Json& old_classifies) {
  Json list = Json::array();
  for (Json& classify : classifies) {
    auto id = nonempty_text_member(classify, "classifyId");
    if (id) {
      if (!rows_have_classify(old_classifies, *id) || rows_have_classify(list, *id))
        return fail_code("INVALID_DATA_UPDATE");
    } else {
      id = generate_uuid();
      classify["classifyId"] = *id;
    }
    Json entry = Json::object();
    entry["classifyId"] = *id;
    entry["properties"] = clone_array_or_empty(member_of(classify, "properties"));
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace mirel

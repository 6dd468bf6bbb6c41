#include "modules/product/group_body.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr std::array<std::string_view, 33> kAllowedUnitKeys = {"unitId",
                                                               "unitBase",
                                                               "price",
                                                               "pricePromotion",
                                                               "priceCost",
                                                               "priceWholesale",
                                                               "arrayPriceWholesales",
                                                               "unit",
                                                               "ratioToBaseUnit",
                                                               "enableInventory",
                                                               "outOfStock",
                                                               "barCode",
                                                               "skuCode",
                                                               "weight",
                                                               "expiryDate",
                                                               "isForRent",
                                                               "priceRent",
                                                               "hasReducedValue",
                                                               "isChargeByHour",
                                                               "metaInfo",
                                                               "valueWarningInventory",
                                                               "noStoreNotSale",
                                                               "noInventory",
                                                               "type",
                                                               "isTopping",
                                                               "toppingIds",
                                                               "ingredientIds",
                                                               "ingredientQuantities",
                                                               "variantImages",
                                                               "isIngredient",
                                                               "allowDirectSelling",
                                                               "priceListIds",
                                                               "priceListData"};


bool is_text(const Json* v) { return v && v->is_string(); }
bool is_text_or_null(const Json* v) { return v && (v->is_string() || v->is_null()); }
bool is_number(const Json* v) { return v && v->is_number(); }
bool is_number_or_null(const Json* v) { return v && (v->is_number() || v->is_null()); }
bool is_bool(const Json* v) { return v && v->is_boolean(); }

bool is_text_list(const Json* v, std::size_t max_size) {
  if (!v || !v->is_array() || v->size() > max_size) return false;
  for (const Json& item : *v)
    if (!item.is_string()) return false;
  return true;
}

// An integer written without fraction or exponent, from 1 to 4.
bool is_product_kind(const Json* v) {
  if (!v) return false;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>() >= 1 && v->get<std::uint64_t>() <= 4;
  if (v->is_number_integer()) return v->get<std::int64_t>() >= 1 && v->get<std::int64_t>() <= 4;
  return false;
}

std::size_t product_name_length(const Json& name) {
  return utf8_to_u32(trim_unicode_whitespace(name.get_ref<const std::string&>())).size();
}

bool is_valid_unit(Json& unit, bool is_update) {
  if (!unit.is_object()) return false;
  retain_allowed_unit_keys(unit, is_update);
  auto m = [&](std::string_view key) { return member_of(unit, key); };
  // Required keys, in the order of the unit table.
  if (!is_whole_number_at_least(m("unitId"), 0)) return false;
  if (!is_text_or_null(m("unitBase"))) return false;
  if (!is_number(m("price"))) return false;
  if (!is_number_or_null(m("pricePromotion"))) return false;
  if (!is_number_or_null(m("priceWholesale"))) return false;
  if (!is_text_or_null(m("unit"))) return false;
  if (!is_whole_number_at_least(m("ratioToBaseUnit"), 1)) return false;
  if (!is_text_or_null(m("barCode"))) return false;
  if (!is_text_or_null(m("skuCode"))) return false;
  if (!is_number(m("valueWarningInventory"))) return false;
  if (!is_number(m("noStoreNotSale"))) return false;
  if (!is_product_kind(m("type"))) return false;
  if (!is_bool(m("isTopping"))) return false;
  if (!is_text_list(m("toppingIds"), kMaxLinkedIds)) return false;
  if (!is_text_list(m("ingredientIds"), kMaxLinkedIds)) return false;
  if (!are_all_values_positive_numbers(m("ingredientQuantities"))) return false;
  // Optional keys.
  if (const Json* v = m("priceCost"); v && !v->is_number()) return false;
  if (const Json* v = m("noInventory"); v && !v->is_number()) return false;
  if (const Json* v = m("enableInventory"); v && !v->is_boolean()) return false;
  if (const Json* v = m("outOfStock"); v && !v->is_boolean()) return false;
  if (const Json* v = m("isIngredient"); v && !v->is_boolean()) return false;
  if (const Json* v = m("productId"); v && !v->is_string()) return false;
  if (!is_update) {
    if (const Json* meta = m("metaInfo")) {
      if (!is_valid_rent_price_table(member_of(*meta, "priceRentTables"))) return false;
    }
  }
  return true;
}

bool is_valid_rent_entry(const Json& entry) {
  const Json* price = member_of(entry, "price");
  const Json* days = member_of(entry, "days");
  if (!is_number(price) || !is_number(days)) return false;
  const double d = days->get<double>();
  return d == std::trunc(d) && d > 0 && price->get<double>() > 0;
}

}  // namespace

std::size_t count_units_in_classifies(const Json& classifies) {
  std::size_t total = 0;
  if (!classifies.is_array()) return 0;
  for (const Json& classify : classifies) {
    const Json* units = member_of(classify, "productUnits");
    if (units && units->is_array()) total += units->size();
  }
  return total;
}

bool is_valid_properties_list(const Json* properties) {
  if (!properties || !properties->is_array()) return false;
  for (const Json& entry : *properties) {
    if (!is_text(member_of(entry, "key")) || !is_text(member_of(entry, "value"))) return false;
  }
  return true;
}

void retain_allowed_unit_keys(Json& unit, bool is_update) {
  if (!unit.is_object()) return;
  Json kept = Json::object();
  for (auto it = unit.begin(); it != unit.end(); ++it) {
    const std::string& key = it.key();
    bool allowed = is_update && key == "productId";
    for (std::string_view name : kAllowedUnitKeys) allowed = allowed || key == name;
    if (allowed) kept[key] = std::move(it.value());
  }
  unit = std::move(kept);
}

bool is_whole_number_at_least(const Json* value, double bound) {
  if (!value || !value->is_number()) return false;
  const double number = value->get<double>();
  return number >= bound && number == std::trunc(number);
}

bool are_all_values_positive_numbers(const Json* value) {
  if (!value || !value->is_object()) return false;
  for (const Json& item : *value)
    if (!item.is_number() || !(item.get<double>() > 0)) return false;
  return true;
}

bool is_valid_rent_price_table(const Json* value) {
  if (!value || value->is_null()) return true;
  if (!value->is_array()) return false;
  if (value->empty()) return true;
  const Json& first = (*value)[0];
  if (!first.is_object() || !is_valid_rent_entry(first)) return false;
  for (std::size_t i = 1; i < value->size(); ++i) {
    const Json& entry = (*value)[i];
    if (!entry.is_object() || !is_valid_rent_entry(entry)) return false;
    const Json& previous = (*value)[i - 1];
    if (!(entry["days"].get<double>() > previous["days"].get<double>())) return false;
    if (entry["price"].get<double>() < previous["price"].get<double>()) return false;
  }
  return true;
}

Status validate_product_group_body(Json& body, bool is_update) {
  if (!body.is_object()) return fail_validate();
  const Json* name = member_of(body, "productName");
  if (!is_text(name)) return fail_validate();
  const std::size_t length = product_name_length(*name);
  if (length < 1 || length > kMaxProductNameLength) return fail_validate();
  if (!is_text_list(member_of(body, "images"), SIZE_MAX)) return fail_validate();
  if (const Json* c = member_of(body, "categories"); !c || !c->is_array()) return fail_validate();
  if (!is_text_or_null(member_of(body, "description"))) return fail_validate();
  if (!is_bool(member_of(body, "publicOnWeb"))) return fail_validate();
  if (const Json* v = member_of(body, "enableTax"); v && !v->is_boolean()) return fail_validate();
  if (const Json* v = member_of(body, "videos"); v && !is_text_list(v, SIZE_MAX)) return fail_validate();
  if (is_update && !is_text(member_of(body, "groupId"))) return fail_validate();

  auto classifies = body.find("productClassifies");
  if (classifies == body.end() || !classifies->is_array() || classifies->empty() ||
      classifies->size() > kMaxClassifiesPerRequest)
    return fail_validate();
  for (Json& classify : *classifies) {
    if (!is_valid_properties_list(member_of(classify, "properties"))) return fail_validate();
    if (is_update) {
      if (const Json* id = member_of(classify, "classifyId"); id && !id->is_string() && !id->is_null())
        return fail_validate();
    }
    auto units = classify.find("productUnits");
    if (units == classify.end() || !units->is_array() || units->empty() || units->size() > kMaxUnitsPerClassify)
      return fail_validate();
    for (Json& unit : *units)
      if (!is_valid_unit(unit, is_update)) return fail_validate();
  }

  if (count_units_in_classifies(*classifies) > kMaxUnitsPerRequest)
    return fail(make_invalid_data_error(
        fmt::format("Mỗi lần chỉ được tạo hoặc cập nhật tối đa {} đơn vị sản phẩm", kMaxUnitsPerRequest)));
  return {};
}

}  // namespace mirel

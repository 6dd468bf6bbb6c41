/*
 * Validates the body of a product group create or update and cuts its units down to the known
 * keys. validate_product_group_body works from the outside in: group fields, name length, the
 * classify list, then each classify's properties and units, and last the number of units in total.
 * It edits the body while checking, so units may already be pruned when a later check refuses.
 * Shape errors all give the same validation failure; only the total limit has a message of its
 * own.
 */
#include "modules/product/group_body.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "http/field_rules.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// A unit key that is not listed here is dropped silently, not refused. Listing a key only lets it
// through; its value is checked only if kUnitRules or is_valid_unit covers it. The size must
// follow the list: a name too many does not compile, and a name too few leaves an empty entry that
// would admit an empty key.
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

// The plain rows of a group body; the name's length, the classifies and
// their units are checked after them.
constexpr FieldRule kGroupRules[] = {
    {"productName", FieldKind::Text, true, false}, {"images", FieldKind::TextList, true, false},
    {"categories", FieldKind::List, true, false},  {"description", FieldKind::Text, true, true},
    {"publicOnWeb", FieldKind::Bool, true, false}, {"enableTax", FieldKind::Bool, false, false},
    {"videos", FieldKind::TextList, false, false},
};
// Checked in addition to kGroupRules, not instead of them, and only for an update.
constexpr FieldRule kUpdateGroupRules[] = {{"groupId", FieldKind::Text, true, false}};

// The plain rows of a unit, in the order of the unit table; unitId,
// ratioToBaseUnit, type, ingredientQuantities and the rent prices have
// rules of their own.
constexpr FieldRule kUnitRules[] = {
    {"unitBase", FieldKind::Text, true, true},
    {"price", FieldKind::JsonNumber, true, false},
    {"pricePromotion", FieldKind::JsonNumber, true, true},
    {"priceWholesale", FieldKind::JsonNumber, true, true},
    {"unit", FieldKind::Text, true, true},
    {"barCode", FieldKind::Text, true, true},
    {"skuCode", FieldKind::Text, true, true},
    {"valueWarningInventory", FieldKind::JsonNumber, true, false},
    {"noStoreNotSale", FieldKind::JsonNumber, true, false},
    {"isTopping", FieldKind::Bool, true, false},
    {.name = "toppingIds", .kind = FieldKind::TextList, .required = true, .max_count = kMaxLinkedIds},
    {.name = "ingredientIds", .kind = FieldKind::TextList, .required = true, .max_count = kMaxLinkedIds},
    {"priceCost", FieldKind::JsonNumber, false, false},
    {"noInventory", FieldKind::JsonNumber, false, false},
    {"enableInventory", FieldKind::Bool, false, false},
    {"outOfStock", FieldKind::Bool, false, false},
    {"isIngredient", FieldKind::Bool, false, false},
    {"productId", FieldKind::Text, false, false},
};

// This and is_number take the pointer member_of gives, so a missing key and a value of the wrong
// kind fail alike.
bool is_text(const Json* v) { return v && v->is_string(); }
bool is_number(const Json* v) { return v && v->is_number(); }

// An integer written without fraction or exponent, from 1 to 4.
bool is_product_kind(const Json* v) {
  if (!v) return false;
  // is_number_integer is also true for unsigned values, so these are taken first and read in their
  // own type. 3 passes here, while 3.0 is held as a float and fails both tests.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>() >= 1 && v->get<std::uint64_t>() <= 4;
  if (v->is_number_integer()) return v->get<std::int64_t>() >= 1 && v->get<std::int64_t>() <= 4;
  return false;
}

// Counts code points, not bytes, after trimming: " Áo " has length 2 although the trimmed text
// takes three bytes in UTF-8. The name must already be known to be a text, since get_ref does not
// convert.
std::size_t product_name_length(const Json& name) {
  return utf8_to_u32(trim_unicode_whitespace(name.get_ref<const std::string&>())).size();
}

bool is_valid_unit(Json& unit, bool is_update) {
  if (!unit.is_object()) return false;
  // Runs before the rules so that they see only kept keys. On a create, productId is gone by then,
  // so one of the wrong kind is dropped there but refused on an update.
  retain_allowed_unit_keys(unit, is_update);
  // Looks a key up at each use; a pointer taken before the pruning would dangle, because the unit
  // is replaced there.
  auto m = [&](std::string_view key) { return member_of(unit, key); };
  if (!check_fields(unit, kUnitRules)) return false;
  if (!is_whole_number_at_least(m("unitId"), 0)) return false;
  // A unit is never smaller than the base unit: 12 and 12.0 pass, 0.5 and 1.5 do not.
  if (!is_whole_number_at_least(m("ratioToBaseUnit"), 1)) return false;
  if (!is_product_kind(m("type"))) return false;
  // The key is required even for a product without ingredients, which sends an empty object.
  if (!are_all_values_positive_numbers(m("ingredientQuantities"))) return false;
  if (!is_update) {
    // Rent prices are looked at on a create only, and a unit without metaInfo passes.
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
  // Days must be whole and above zero, so 1.0 passes and 1.5 fails; a price of 0 is refused too.
  return d == std::trunc(d) && d > 0 && price->get<double>() > 0;
}

}  // namespace

std::size_t count_units_in_classifies(const Json& classifies) {
  std::size_t total = 0;
  if (!classifies.is_array()) return 0;
  for (const Json& classify : classifies) {
    const Json* units = member_of(classify, "productUnits");
    // A classify without a list of units adds nothing instead of failing. Classifies with 3 and 2
    // units give 5.
    if (units && units->is_array()) total += units->size();
  }
  return total;
}

bool is_valid_properties_list(const Json* properties) {
  if (!properties || !properties->is_array()) return false;
  // An empty list passes but a missing one does not. Empty texts and further keys in an entry are
  // accepted.
  for (const Json& entry : *properties) {
    if (!is_text(member_of(entry, "key")) || !is_text(member_of(entry, "value"))) return false;
  }
  return true;
}

void retain_allowed_unit_keys(Json& unit, bool is_update) {
  if (!unit.is_object()) return;
  // Kept values are moved into a new object rather than erasing the others in place, which would
  // disturb the iterator of the running loop.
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
  // Judges the value, not the way it was written: 12.0 and 1e1 count as whole numbers, unlike in
  // is_product_kind. The bound itself is allowed.
  return number >= bound && number == std::trunc(number);
}

bool are_all_values_positive_numbers(const Json* value) {
  if (!value || !value->is_object()) return false;
  // An empty object passes, as the loop then finds nothing to refuse. Zero, negative numbers and
  // numbers written as text are refused.
  for (const Json& item : *value)
    if (!item.is_number() || !(item.get<double>() > 0)) return false;
  return true;
}

bool is_valid_rent_price_table(const Json* value) {
  // A missing, null or empty table means no rent prices and is valid.
  if (!value || value->is_null()) return true;
  if (!value->is_array()) return false;
  if (value->empty()) return true;
  const Json& first = (*value)[0];
  // The first entry is checked on its own because it has no predecessor; the loop can then rely on
  // entry i - 1 having passed.
  if (!first.is_object() || !is_valid_rent_entry(first)) return false;
  for (std::size_t i = 1; i < value->size(); ++i) {
    const Json& entry = (*value)[i];
    if (!entry.is_object() || !is_valid_rent_entry(entry)) return false;
    const Json& previous = (*value)[i - 1];
    // The [] lookups on a const object need the key to exist, which is_valid_rent_entry has shown
    // for both entries by now. Days must strictly rise, so two entries for the same number of days
    // are refused.
    if (!(entry["days"].get<double>() > previous["days"].get<double>())) return false;
    // Prices may stay level but not fall: days 1, 3, 7 at 100, 250, 250 pass, while days 1, 3 at
    // 100, 90 fail.
    if (entry["price"].get<double>() < previous["price"].get<double>()) return false;
  }
  return true;
}

Status validate_product_group_body(Json& body, bool is_update) {
  if (!check_fields(body, kGroupRules)) return fail_validate();
  if (is_update && !check_fields(body, kUpdateGroupRules)) return fail_validate();
  // kGroupRules has made productName a required text, which at() and product_name_length depend
  // on; keep this after that check.
  const std::size_t length = product_name_length(body.at("productName"));
  // A name of white space alone has length 0 after trimming and is refused here, although it
  // passes as a text above.
  if (length < 1 || length > kMaxProductNameLength) return fail_validate();

  // Points into the body itself, so the pruning done by is_valid_unit below reaches the caller's
  // object.
  auto classifies = body.find("productClassifies");
  if (classifies == body.end() || !classifies->is_array() || classifies->empty() ||
      classifies->size() > kMaxClassifiesPerRequest)
    return fail_validate();
  for (Json& classify : *classifies) {
    if (!is_valid_properties_list(member_of(classify, "properties"))) return fail_validate();
    if (is_update) {
      // An absent or null classifyId is accepted on an update; any other kind than text is
      // refused.
      if (const Json* id = member_of(classify, "classifyId"); id && !id->is_string() && !id->is_null())
        return fail_validate();
    }
    auto units = classify.find("productUnits");
    if (units == classify.end() || !units->is_array() || units->empty() || units->size() > kMaxUnitsPerClassify)
      return fail_validate();
    for (Json& unit : *units)
      if (!is_valid_unit(unit, is_update)) return fail_validate();
  }

  // Comes last, so a malformed body gets the plain validation failure even when it is also too
  // large. It is needed beside the two limits above, since classifies that each stay within their
  // own limit can still exceed the total together.
  if (count_units_in_classifies(*classifies) > kMaxUnitsPerRequest)
    return fail(make_invalid_data_error(
        fmt::format("Mỗi lần chỉ được tạo hoặc cập nhật tối đa {} đơn vị sản phẩm", kMaxUnitsPerRequest)));
  return {};
}

}  // namespace mirel

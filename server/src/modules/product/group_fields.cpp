/*
 * Turns a request body into stored shapes through steps that share no state and pass everything on
 * as JSON. Two of them change their argument in place, and the others return new values.
 * drop_absent_optional_fields belongs after build_group_common_fields, which sets every shared key
 * whether or not the body holds it. A list that is missing or not an array is treated as empty and
 * raises no error here.
 */
#include "modules/product/group_fields.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "modules/product/name_key.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Only these keys may be left out of a write. The other shared keys, such as description or
// images, stay in the fields even when the body lacks them.
constexpr std::array<std::string_view, 9> kOptionalSharedKeys = {
    "location", "internalNote", "taxGroup", "vatRate", "tncnRate", "videos", "vat", "labelId", "categoryId"};

}  // namespace

// A classify whose properties are missing or not a list gets an empty list, so later steps find an
// array on each classify object. Members of an entry other than key, value and id are lost.
void normalize_classify_properties(Json& body) {
  if (!body.is_object()) return;
  auto classifies = body.find("productClassifies");
  if (classifies == body.end() || !classifies->is_array()) return;
  for (Json& classify : *classifies) {
    if (!classify.is_object()) continue;
    const Json* properties = member_of(classify, "properties");
    Json normalized = Json::array();
    if (properties && properties->is_array()) {
      for (const Json& entry : *properties) {
        Json out = Json::object();
        out["key"] = clone_field_value(entry, "key");
        out["value"] = clone_field_value(entry, "value");
        // The id is kept only when present and not null, and is always rewritten as a number.
        if (const Json* id = member_of(entry, "id"); id && !id->is_null())
          out["id"] = make_json_number(read_json_f64(*id));
        normalized.push_back(std::move(out));
      }
    }
    classify["properties"] = std::move(normalized);
  }
}

// A result below the number of classifies means that at least two share a set. Classifies without
// properties all count as the same empty set.
std::size_t count_distinct_property_sets(const Json& classifies) {
  std::set<std::vector<std::pair<std::string, std::string>>> sets;
  if (!classifies.is_array()) return 0;
  for (const Json& classify : classifies) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const Json* properties = member_of(classify, "properties");
    if (properties && properties->is_array()) {
      for (const Json& entry : *properties)
        pairs.emplace_back(json_text_whole_as_integer(member_of(entry, "key")),
                           json_text_whole_as_integer(member_of(entry, "value")));
    }
    // Sorting makes the order of entries irrelevant: (size, M), (color, red) and (color, red),
    // (size, M) become the same vector and count once.
    std::sort(pairs.begin(), pairs.end());
    sets.insert(std::move(pairs));
  }
  return sets.size();
}

// Ids are compared as text, and a category repeated in the body stays repeated. Without a shop
// list nothing is known, so the result is empty.
Json filter_known_categories(const Json* shop_categories, const Json* body_categories) {
  std::set<std::string, std::less<>> known;
  if (shop_categories && shop_categories->is_array()) {
    for (const Json& entry : *shop_categories) known.insert(json_text_whole_as_integer(member_of(entry, "id")));
  }
  Json out = Json::array();
  if (!body_categories || !body_categories->is_array()) return out;
  for (const Json& item : *body_categories)
    if (known.contains(json_text_whole_as_integer(item))) out.push_back(item);
  return out;
}

Json build_group_common_fields(const Json& body, std::string_view name, const Json& categories,
                               const Json& enable_tax) {
  // The checksum below is taken from this same slug, so the two stored fields always agree.
  const std::string slug = product_name_slug(name);
  Json fields = Json::object();
  fields["productName"] = std::string(name);
  fields["slug"] = slug;
  fields["crcSlug"] = slug_checksum(slug);
  fields["images"] = clone_field_value(body, "images");
  fields["description"] = clone_field_value(body, "description");
  fields["location"] = clone_field_value(body, "location");
  fields["internalNote"] = clone_field_value(body, "internalNote");
  fields["taxGroup"] = clone_field_value(body, "taxGroup");
  fields["vatRate"] = clone_field_value(body, "vatRate");
  fields["tncnRate"] = clone_field_value(body, "tncnRate");
  fields["videos"] = clone_field_value(body, "videos");
  fields["vat"] = clone_field_value(body, "vat");
  fields["publicOnWeb"] = clone_field_value(body, "publicOnWeb");
  fields["enableTax"] = enable_tax;
  fields["labelId"] = clone_field_value(body, "labelId");
  fields["categories"] = categories.is_array() ? categories : Json::array();
  fields["categoryId"] = clone_field_value(body, "categoryId");
  return fields;
}

// Tests for presence, not for null: a body with vatRate null keeps the key, while a body without
// vatRate has it erased.
void drop_absent_optional_fields(Json& fields, const Json& body) {
  for (std::string_view key : kOptionalSharedKeys) {
    if (!member_of(body, key)) fields.erase(std::string(key));
  }
}

Json build_classify_units(const Json& classify) {
  Json units = Json::array();
  const Json* product_units = member_of(classify, "productUnits");
  if (!product_units || !product_units->is_array()) return units;
  std::vector<std::pair<double, Json>> entries;
  for (const Json& unit : *product_units) {
    const double id = number_field(unit, "unitId");
    // The first unit with an id wins. Units with unitId 3, 1, 3 give two entries, listed as 1, 3,
    // and the later 3 is dropped with its label and ratio.
    const bool seen = std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == id; });
    if (seen) continue;
    Json entry = Json::object();
    entry["id"] = clone_field_value(unit, "unitId");
    entry["label"] = clone_field_value(unit, "unit");
    entry["ratio"] = clone_field_value(unit, "ratioToBaseUnit");
    entries.emplace_back(id, std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [id, entry] : entries) units.push_back(std::move(entry));
  return units;
}

std::string trimmed_product_name(const Json& body) {
  const Json* name = member_of(body, "productName");
  if (!name || !name->is_string()) return {};
  return std::string(trim_unicode_whitespace(name->get_ref<const std::string&>()));
}

}  // namespace mirel

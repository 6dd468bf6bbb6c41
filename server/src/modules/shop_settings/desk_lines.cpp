#include "modules/shop_settings/desk_lines.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

struct DeskToppingEntry {
  Json productId;
  Json toppingValue;
  std::size_t lineIndex = 0;
  double quantity = 0;
};

// A root line with its toppings. `signature` is topping_signature of the
// toppings, made once when the grouping ends: the pairing compares it often.
struct DeskLineGroup {
  std::vector<DeskToppingEntry> toppings;
  Json productId;
  Json quantity;
  Json note;
  Json localComboId;
  std::size_t lineIndex = 0;
  std::string signature;
};

bool loosely_equal(const Json& a, const Json& b) { return json_values_loosely_equal_any_key_order(a, b); }

// A copy of the member, null when missing or when `line` is no object.
Json read_line_field(const Json& line, std::string_view key) { return clone_field_value(line, key); }

// A value as a script would print it, null standing for a missing value
// ("undefined"): whole numbers below 1e21 as integer digits, other numbers
// as positional decimals.
std::string desk_display_text(const Json& value) {
  return value.is_null() ? std::string("undefined") : json_text_numbers_exact(value);
}

// Each topping as its product's display text directly followed by its
// per-unit value's, in the byte order of the products' texts (stable), joined
// by "-"; the toppings' own quantities take no part.
std::string topping_signature(const std::vector<DeskToppingEntry>& toppings) {
  std::vector<std::pair<std::string, const DeskToppingEntry*>> keyed;
  keyed.reserve(toppings.size());
  for (const DeskToppingEntry& t : toppings) keyed.emplace_back(json_value_text(t.productId), &t);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    if (i > 0) out += '-';
    out += desk_display_text(keyed[i].second->productId);
    out += desk_display_text(keyed[i].second->toppingValue);
  }
  return out;
}

bool is_topping_line(const Json& line) { return line.is_object() && truthy_field(line, "toppingRootId"); }

// Roots in line order, then each topping appended to the first root of its
// combo whose product it names.
Result<std::vector<DeskLineGroup>> group_desk_lines(const std::vector<Json>& lines) {
  std::vector<DeskLineGroup> groups;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Json& line = lines[i];
    if (is_topping_line(line)) continue;
    groups.push_back(DeskLineGroup{.toppings = {},
                                   .productId = read_line_field(line, "productId"),
                                   .quantity = read_line_field(line, "quantity"),
                                   .note = read_line_field(line, "note"),
                                   .localComboId = read_line_field(line, "localComboId"),
                                   .lineIndex = i,
                                   .signature = {}});
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Json& line = lines[i];
    if (!is_topping_line(line)) continue;
    const Json& combo = field_or_null(line, "localComboId");
    const Json& root = field_or_null(line, "toppingRootId");
    auto group = std::find_if(groups.begin(), groups.end(), [&](const DeskLineGroup& g) {
      return loosely_equal(g.localComboId, combo) && loosely_equal(g.productId, root);
    });
    if (group == groups.end()) return fail_validate();
    group->toppings.push_back(DeskToppingEntry{.productId = read_line_field(line, "productId"),
                                               .toppingValue = read_line_field(line, "toppingValue"),
                                               .lineIndex = i,
                                               .quantity = number_field(line, "quantity")});
  }
  for (DeskLineGroup& g : groups) g.signature = topping_signature(g.toppings);
  return groups;
}

// Two lines of combos are the same kind whatever their combo ids; a combo
// line never matches a line of no combo.
bool combo_ids_match(const DeskLineGroup& a, const DeskLineGroup& b) {
  if (is_value_truthy(a.localComboId) && is_value_truthy(b.localComboId)) return true;
  return loosely_equal(a.localComboId, b.localComboId);
}

bool toppings_match(const DeskLineGroup& a, const DeskLineGroup& b) { return a.signature == b.signature; }

bool same_group(const DeskLineGroup& a, const DeskLineGroup& b) {
  return loosely_equal(a.productId, b.productId) && combo_ids_match(a, b) && loosely_equal(a.quantity, b.quantity) &&
         loosely_equal(a.note, b.note) && toppings_match(a, b);
}

// The group with its quantity set to `amount` and each topping's to its
// per-unit value times `amount`.
DeskLineGroup scale_group_quantity(DeskLineGroup group, double amount) {
  group.quantity = make_json_number(amount);
  for (DeskToppingEntry& t : group.toppings) t.quantity = read_json_f64(t.toppingValue) * amount;
  return group;
}

// The product as a history shows it: eight keys, `properties` a list.
Json reduced_desk_product(const Json& product) {
  Json out = Json::object();
  for (std::string_view key : {"productId", "unit", "unitBase", "ratioToBaseUnit", "skuCode", "productName"})
    out[std::string(key)] = clone_field_value(product, key);
  const Json& properties = field_or_null(product, "properties");
  out["properties"] = is_value_truthy(properties) ? properties : Json::array();
  out["classifyId"] = clone_field_value(product, "classifyId");
  return out;
}

Status append_full_info_line(Json& out, const std::vector<Json>& lines, std::size_t index, Json quantity) {
  Json line = lines[index];
  if (!line.is_object() || !field_or_null(line, "Product").is_object()) return fail_validate();
  line["quantity"] = std::move(quantity);
  line["Product"] = reduced_desk_product(line["Product"]);
  out.push_back(std::move(line));
  return {};
}

// Each group's root line with its quantity as the group holds it, then its
// toppings with theirs written as numbers.
Result<Json> build_full_info_lines(const std::vector<DeskLineGroup>& groups, const std::vector<Json>& lines) {
  Json out = Json::array();
  for (const DeskLineGroup& g : groups) {
    if (auto ok = append_full_info_line(out, lines, g.lineIndex, g.quantity); !ok) return fail(ok.error());
    for (const DeskToppingEntry& t : g.toppings) {
      if (auto ok = append_full_info_line(out, lines, t.lineIndex, make_json_number(t.quantity)); !ok)
        return fail(ok.error());
    }
  }
  return out;
}

// Among the added groups of the same product and combo kind: the first whose
// combo id equals the removed group's; failing that the last whose toppings
// match; failing that the first. None when there is no candidate.
std::optional<std::size_t> choose_change_partner(const DeskLineGroup& removed, const std::vector<DeskLineGroup>& added) {
  std::optional<std::size_t> choice;
  for (std::size_t i = 0; i < added.size(); ++i) {
    const DeskLineGroup& candidate = added[i];
    if (!loosely_equal(candidate.productId, removed.productId) || !combo_ids_match(candidate, removed)) continue;
    if (!choice) choice = i;
    if (loosely_equal(candidate.localComboId, removed.localComboId)) return i;
    if (toppings_match(candidate, removed)) choice = i;
  }
  return choice;
}

}  // namespace

Result<std::vector<Json>> collect_desk_lines(const Json& data) {
  const Json* lines = member_of(data, "SellLines");
  if (!data.is_object() || lines == nullptr || !lines->is_array()) return fail_validate();
  std::vector<Json> out;
  out.reserve(lines->size());
  for (const Json& line : *lines) {
    const Json* product = get_object_field(line, "Product");
    if (product != nullptr && truthy_field(*product, "isChargeByHour")) continue;
    out.push_back(line);
  }
  return out;
}

Result<DeskLineDiff> diff_desk_lines(const std::vector<Json>& old_lines, const std::vector<Json>& new_lines) {
  auto old_groups = group_desk_lines(old_lines);
  if (!old_groups) return fail(old_groups.error());
  auto new_groups = group_desk_lines(new_lines);
  if (!new_groups) return fail(new_groups.error());

  // Exact pairs: a new group may pair with several equal old groups.
  std::vector<bool> chosen(new_groups->size(), false);
  std::vector<DeskLineGroup> removed_groups;
  for (DeskLineGroup& old_group : *old_groups) {
    auto pair = std::find_if(new_groups->begin(), new_groups->end(),
                             [&](const DeskLineGroup& g) { return same_group(old_group, g); });
    if (pair == new_groups->end()) {
      removed_groups.push_back(std::move(old_group));
    } else {
      chosen[static_cast<std::size_t>(pair - new_groups->begin())] = true;
    }
  }
  std::vector<DeskLineGroup> added_groups;
  for (std::size_t i = 0; i < new_groups->size(); ++i)
    if (!chosen[i]) added_groups.push_back(std::move((*new_groups)[i]));

  // Change pairs: a group whose quantity alone changed shows the difference.
  std::vector<DeskLineGroup> adds;
  std::vector<DeskLineGroup> removes;
  std::vector<bool> used(added_groups.size(), false);
  for (DeskLineGroup& r : removed_groups) {
    auto partner = choose_change_partner(r, added_groups);
    if (!partner) {
      removes.push_back(std::move(r));
      continue;
    }
    const DeskLineGroup& a = added_groups[*partner];
    if (loosely_equal(r.note, a.note) && toppings_match(r, a)) {
      if (!loosely_equal(r.quantity, a.quantity)) {
        const double rq = read_json_f64(r.quantity);
        const double aq = read_json_f64(a.quantity);
        if (rq > aq) {
          removes.push_back(scale_group_quantity(std::move(r), rq - aq));
        } else {
          adds.push_back(scale_group_quantity(a, aq - rq));
        }
      }
    } else {
      removes.push_back(std::move(r));
      adds.push_back(a);
    }
    used[*partner] = true;
  }
  for (std::size_t i = 0; i < added_groups.size(); ++i)
    if (!used[i]) adds.push_back(std::move(added_groups[i]));

  auto added = build_full_info_lines(adds, new_lines);
  if (!added) return fail(added.error());
  auto removed = build_full_info_lines(removes, old_lines);
  if (!removed) return fail(removed.error());
  return DeskLineDiff{.added = std::move(*added), .removed = std::move(*removed)};
}

std::string desk_line_key(const Json& line) {
  auto truthy_text = [&](std::string_view key) {
    const Json* value = truthy_member_of(line, key);
    return value ? json_value_text(*value) : std::string();
  };
  const Json& combo = field_or_null(line, "localComboId");
  return truthy_text("productId") + "::" + truthy_text("toppingRootId") +
         "::" + (combo.is_null() ? std::string() : json_value_text(combo));
}

Json mark_kitchen_transfer_lines(Json removed, const Json& new_data) {
  const Json* transfer = get_object_field(object_field_or_null(new_data, "metaInfo"), "fnbKitchenTransfer");
  if (transfer == nullptr) return removed;
  const Json* keys = nonempty_array_member(*transfer, "removedLineKeys");
  if (keys == nullptr) return removed;
  std::unordered_set<std::string> listed;
  for (const Json& key : *keys) listed.insert(json_value_text(key));
  for (Json& line : removed) {
    if (!listed.contains(desk_line_key(line))) continue;
    Json mark = *transfer;
    mark["quantity"] = make_json_number(number_field(line, "quantity"));
    mark.erase("removedLineKeys");
    Json meta = clone_object_or_empty(member_of(line, "metaInfo"));
    meta["fnbKitchenTransfer"] = std::move(mark);
    line["metaInfo"] = std::move(meta);
  }
  return removed;
}

Json strip_kitchen_transfer(Json data) {
  auto strip = [](Json& holder) {
    Json* meta = holder.is_object() && holder.contains("metaInfo") ? &holder["metaInfo"] : nullptr;
    if (meta != nullptr && meta->is_object() && truthy_field(*meta, "fnbKitchenTransfer"))
      meta->erase("fnbKitchenTransfer");
  };
  if (!data.is_object() || !data.contains("SellLines") || !data["SellLines"].is_array()) return data;
  strip(data);
  for (Json& line : data["SellLines"]) strip(line);
  return data;
}

}  // namespace mirel

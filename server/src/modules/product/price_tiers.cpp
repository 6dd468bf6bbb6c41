/*
 * Checks, patches and recomputes the quantity price tiers kept inside product rows. A tier is
 * either fixed, with its own price, or automatic, with a discount (adjust) from which its price is
 * derived. update_price_tiers loads the rows, applies the patches in order, recomputes automatic
 * tiers if asked and then writes the marked columns. The steps between loading and writing work in
 * memory, so a refusal there leaves the store as it was. The written list runs parallel to the
 * rows and must have one entry for each.
 */
#include "modules/product/price_tiers.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <string_view>
#include <utility>

#include "modules/product/product_batch_writes.hpp"
#include "modules/product/product_list_query.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The placeholders are filled by position: discount, price and product name here; discount, place,
// price and product name in the message below. A reworded text has to keep that order.
constexpr const char* kPatchDiscountMessage = "Số tiền giảm ({}) phải nhỏ hơn giá bán ({}) của sản phẩm {}";
constexpr const char* kAutoDiscountMessage =
    "Số tiền giảm tự động ({}) của {} phải nhỏ hơn giá bán mới ({}) của sản phẩm {}";

// Only a JSON true makes a tier automatic. A missing flag, the text "true" or the number 1 leaves
// it fixed.
bool is_auto_tier(const Json& tier) {
  const Json* flag = member_of(tier, "autoAdjust");
  return flag && flag->is_boolean() && flag->get<bool>();
}

// A null pointer gives false, so a missing member can be passed straight in; zero is refused too.
bool is_positive_json_number(const Json* value) { return value && value->is_number() && value->get<double>() > 0; }

// The row's column as the store keeps it: a list or object to change in
// place (anything else is replaced by an empty one).
Json& array_column(Json& row, const char* key) {
  Json& value = row[key];
  if (!value.is_array()) value = Json::array();
  return value;
}
Json& object_column(Json& row, const char* key) {
  Json& value = row[key];
  if (!value.is_object()) value = Json::object();
  return value;
}

// Keeps each column once, however many patches touch the row.
void mark_written(std::vector<std::string>& columns, std::string_view column) {
  if (std::find(columns.begin(), columns.end(), column) == columns.end()) columns.emplace_back(column);
}

// Sets tier[key] to price - adjust (in place, or appended).
void set_auto_tier_price(Json& tier, const char* key, double price) {
  // With price 100000 and adjust 15000 the tier gets 85000.
  append_json_member(tier, key, make_json_number(price - number_field(tier, "adjust")));
}

// The automatic tiers of a product's counted price lists: the keys of
// priceListData named by its priceListIds (a value that is no list counts
// as an empty list).
template <class Visit>
void for_each_counted_list(Json& row, Visit&& visit) {
  const std::vector<std::string> ids = strings_from_json_array(member_of(row, "priceListIds"));
  // contains comes first because indexing a non-const row with a missing key would add that key.
  Json* data = row.contains("priceListData") && row["priceListData"].is_object() ? &row["priceListData"] : nullptr;
  if (!data) return;
  // Visits in the key order of priceListData, not in the order of the ids. Lists whose key is
  // absent from priceListIds are skipped, so their stored tiers keep their old prices.
  for (auto it = data->begin(); it != data->end(); ++it)
    if (it.value().is_array() && std::find(ids.begin(), ids.end(), it.key()) != ids.end()) visit(it.value());
}

bool holds_auto_tier(const Json& tiers) {
  return tiers.is_array() && std::any_of(tiers.begin(), tiers.end(), [](const Json& t) { return is_auto_tier(t); });
}

// An automatic tier whose discount a new price `price` does not allow:
// missing or not a number, or (`priced`) not below the price.
bool breaks_price(const Json& tier, double price, bool priced) {
  // A fixed tier has no discount to compare, so a new price never makes it fail.
  if (!is_auto_tier(tier)) return false;
  const Json* adjust = member_of(tier, "adjust");
  if (!adjust || !adjust->is_number()) return true;
  // A discount equal to the price also breaks it, as the tier would then cost 0. A product without
  // a price skips this comparison.
  return priced && !(adjust->get<double>() < price);
}

// The refusal of a product whose automatic discount reaches its new price,
// naming the first offending tier of its lists (in priceListIds order), then
// of its wholesale tiers.
ApiError auto_discount_refusal(const Json& row, double price) {
  // If the offending tier has no numeric adjust, the first default stays as the text of the
  // amount, while place is still replaced by where the tier was found.
  std::string adjust_text = "không hợp lệ", place = "dữ liệu autoAdjust";
  auto find_in = [&](const Json* tiers, const char* where) {
    if (!tiers || !tiers->is_array()) return false;
    for (const Json& tier : *tiers)
      if (breaks_price(tier, price, true)) {
        const Json* adjust = member_of(tier, "adjust");
        if (adjust && adjust->is_number()) adjust_text = number_text_whole_as_integer(adjust->get<double>());
        place = where;
        return true;
      }
    return false;
  };
  // The search stops at the first offending price list; wholesale tiers are looked at only when no
  // list offends.
  bool found = false;
  const Json& data = field_or_null(row, "priceListData");
  for (const std::string& id : strings_from_json_array(member_of(row, "priceListIds")))
    if ((found = find_in(member_of(data, id), "bảng giá bán"))) break;
  if (!found) find_in(member_of(row, "arrayPriceWholesales"), "giá sỉ");
  return make_invalid_data_error(fmt::format(kAutoDiscountMessage, adjust_text, place,
                                             number_text_whole_as_integer(price), text_member(row, "productName")));
}

}  // namespace

// Accepts an empty list, which patch_price_list takes as a removal. Otherwise the first tier
// decides whether the list is automatic or fixed, and a list mixing both kinds is refused.
Status check_price_tier_list(const Json& tiers) {
  if (!tiers.is_array() || tiers.empty()) return {};
  const bool automatic = is_auto_tier(tiers[0]);
  const char* amount = automatic ? "adjust" : "price";
  for (std::size_t i = 0; i < tiers.size(); ++i) {
    const Json& tier = tiers[i];
    bool valid = tier.is_object() && is_positive_json_number(member_of(tier, amount)) &&
                 is_positive_json_number(member_of(tier, "quantity")) && is_auto_tier(tier) == automatic;
    // The typed reads below rely on the checks above: this tier has just passed them, and the
    // previous one passed in the turn before, or the loop would have returned.
    if (valid && i > 0) {
      const Json& previous = tiers[i - 1];
      const double value = tier[amount].get<double>(), before = previous[amount].get<double>();
      // A larger quantity must give a better price. Automatic: adjust 5000 from 10 pieces, then
      // 8000 from 20. Fixed: price 95000 from 10, then 90000 from 20. Equal amounts or equal
      // quantities are refused.
      valid = (automatic ? value > before : value < before) &&
              tier["quantity"].get<double>() > previous["quantity"].get<double>();
    }
    if (!valid) return fail_invalid_data(automatic ? kAutoTierListMessage : kFixedTierListMessage);
  }
  return {};
}

// Applies one patch to all rows. An automatic patch is checked against every row before the first
// is changed, so a refusal leaves the rows as this call found them.
Status patch_price_list(std::vector<Json>& rows, const PriceListPatch& patch, TierColumnsWritten& written) {
  const std::string key = std::to_string(patch.id);
  const bool automatic = !patch.tiers.empty() && is_auto_tier(patch.tiers[0]);
  if (automatic) {
    // Comparing with the largest discount covers the smaller ones. With discounts 5000 and 8000, a
    // price of 8000 is refused, because the second tier would come to 0.
    double largest = 0;
    for (const Json& tier : patch.tiers) largest = std::max(largest, number_field(tier, "adjust"));
    for (const Json& row : rows) {
      const double price = number_field(row, "price");
      if (field_or_null(row, "price").is_null() || !(price > largest))
        return fail_invalid_data(fmt::format(kPatchDiscountMessage, number_text_whole_as_integer(largest),
                                             number_text_whole_as_integer(price), text_member(row, "productName")));
    }
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Json& row = rows[r];
    Json& ids = array_column(row, "priceListIds");
    Json& data = object_column(row, "priceListData");
    auto same_id = [&](const Json& id) { return read_integer_or_zero(id) == patch.id; };
    // No tiers means the list is taken off the product: its id and its data go together, so
    // neither is left without the other.
    if (patch.tiers.empty()) {
      ids.erase(std::remove_if(ids.begin(), ids.end(), same_id), ids.end());
      erase_key_moving_last(data, key);
    } else {
      Json tiers = patch.tiers;
      if (automatic) {
        const double price = number_field(row, "price");
        // Automatic tiers are rebuilt for each row from that row's own price, and a price sent
        // with them is ignored. Just the four members below are kept, whereas fixed tiers are
        // stored as sent.
        tiers = Json::array();
        for (const Json& sent : patch.tiers)
          tiers.push_back(Json{{"quantity", clone_field_value(sent, "quantity")},
                               {"price", make_json_number(price - number_field(sent, "adjust"))},
                               {"adjust", clone_field_value(sent, "adjust")},
                               {"autoAdjust", true}});
      }
      append_json_member(data, key, std::move(tiers));
      // The id is needed beside the data, since for_each_counted_list passes over lists whose id
      // is missing. Patching the same list again adds no second id.
      if (std::none_of(ids.begin(), ids.end(), same_id)) ids.push_back(patch.id);
    }
    // Both columns are marked even if a removal found nothing to remove, so each row of a patch is
    // written.
    mark_written(written[r], "priceListIds");
    mark_written(written[r], "priceListData");
  }
  return {};
}

// Works in two passes: the first tests every row and changes nothing, the second sets the prices.
// A refusal on the last row therefore leaves no earlier row recomputed.
Status rederive_auto_tiers(std::vector<Json>& rows, TierColumnsWritten& written) {
  for (Json& row : rows) {
    const double price = number_field(row, "price");
    const bool priced = !field_or_null(row, "price").is_null();
    bool breaks = false;
    auto test = [&](const Json& tiers) {
      for (const Json& tier : tiers) breaks = breaks || breaks_price(tier, price, priced);
    };
    for_each_counted_list(row, test);
    if (const Json* wholesale = member_of(row, "arrayPriceWholesales"); wholesale && wholesale->is_array())
      test(*wholesale);
    if (breaks) return std::unexpected(auto_discount_refusal(row, price));
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Json& row = rows[r];
    const double price = number_field(row, "price");
    // Looks for an automatic tier before changing anything, so a row with only fixed tiers is not
    // marked and its column is not written.
    bool lists_auto = false;
    for_each_counted_list(row, [&](const Json& tiers) { lists_auto = lists_auto || holds_auto_tier(tiers); });
    if (lists_auto) {
      for_each_counted_list(row, [&](Json& tiers) {
        for (Json& tier : tiers)
          if (is_auto_tier(tier)) set_auto_tier_price(tier, "price", price);
      });
      mark_written(written[r], "priceListData");
    }
    // Wholesale tiers hold their price under priceWholesale, not price, and count without any id
    // list.
    if (const Json* wholesale = member_of(row, "arrayPriceWholesales"); wholesale && holds_auto_tier(*wholesale)) {
      for (Json& tier : row["arrayPriceWholesales"])
        if (is_auto_tier(tier)) set_auto_tier_price(tier, "priceWholesale", price);
      mark_written(written[r], "arrayPriceWholesales");
    }
  }
  return {};
}

Status update_price_tiers(DbConn& conn, const std::vector<std::string>& product_ids,
                          const std::vector<PriceListPatch>& patches, bool rederive) {
  // With no patch and nothing to recompute, even the load is skipped.
  if (patches.empty() && !rederive) return {};
  // The price is read from the store here, so a price change has to be written before this call
  // for the tiers to follow it.
  auto rows = load_products_by_ids_in_order(
      conn, product_ids,
      {"productId", "productName", "price", "priceListIds", "priceListData", "arrayPriceWholesales"});
  if (!rows) return fail(rows.error());
  TierColumnsWritten written(rows->size());
  // Patches run before the recomputation, so freshly patched automatic tiers are checked and
  // derived along with the stored ones.
  for (const PriceListPatch& patch : patches)
    if (auto patched = patch_price_list(*rows, patch, written); !patched) return patched;
  if (rederive)
    if (auto derived = rederive_auto_tiers(*rows, written); !derived) return derived;
  std::vector<std::pair<std::string, Json>> changes_by_id;
  for (std::size_t r = 0; r < rows->size(); ++r) {
    // Rows without a marked column are left out of the update.
    if (written[r].empty()) continue;
    Json changes = Json::object();
    // Lists before wholesale tiers, as the steps write them.
    for (const char* column : {"priceListIds", "priceListData", "arrayPriceWholesales"})
      if (std::find(written[r].begin(), written[r].end(), column) != written[r].end())
        changes[column] = std::move((*rows)[r][column]);
    // productId is not among the columns moved out above, so it can still be read here.
    changes_by_id.emplace_back(text_member((*rows)[r], "productId"), std::move(changes));
  }
  // The only write of the whole step, reached once every row has passed.
  return update_products_each(conn, changes_by_id);
}

}  // namespace mirel

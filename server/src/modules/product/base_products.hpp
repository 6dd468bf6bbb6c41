#pragma once
// The base product of each variant in a payload's product map (productId ->
// row): the row of the smallest ratioToBaseUnit (read_json_f64, a row that is
// no object reads 0), the first listed on ties. Keys are the key texts of the
// rows' classifyId ("null" when missing), in first-seen order. Holds
// pointers into the map, which must outlive it; copies nothing.
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "text/values.hpp"
#include "text/json_fields.hpp"

namespace mirel {

class BaseProducts {
 public:
  explicit BaseProducts(const Json& map_products) {
    if (!map_products.is_object()) return;
    for (const auto& [product_id, product] : map_products.items()) {
      std::string key = json_text_whole_as_integer(member_of(product, "classifyId"));
      const double ratio = number_field(product, "ratioToBaseUnit");
      auto [it, added] = index_.try_emplace(key, entries_.size());
      if (added) {
        entries_.emplace_back(std::move(key), &product);
        ratios_.push_back(ratio);
      } else if (ratio < ratios_[it->second]) {
        entries_[it->second].second = &product;
        ratios_[it->second] = ratio;
      }
    }
  }

  // The variant's base product, or nullptr.
  const Json* find(std::string_view classify_key) const {
    auto it = index_.find(std::string(classify_key));
    return it == index_.end() ? nullptr : entries_[it->second].second;
  }
  // Not on a temporary: a range-for over BaseProducts(map).entries() would
  // walk a destroyed list.
  const std::vector<std::pair<std::string, const Json*>>& entries() const& { return entries_; }
  void entries() && = delete;

 private:
  std::vector<std::pair<std::string, const Json*>> entries_;
  std::vector<double> ratios_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace mirel

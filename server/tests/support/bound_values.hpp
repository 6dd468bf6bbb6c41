#pragma once
// Bound SQL values as texts, for comparing a rendered clause's values.
#include <string>
#include <variant>
#include <vector>

#include "store/db.hpp"

namespace mirel::test {

// i:1, r:2.500000, t:abc, null, blob.
inline std::string bound_value_text(const SqlValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return "null";
  if (auto* i = std::get_if<std::int64_t>(&v)) return "i:" + std::to_string(*i);
  if (auto* r = std::get_if<double>(&v)) return "r:" + std::to_string(*r);
  if (auto* t = std::get_if<std::string>(&v)) return "t:" + *t;
  return "blob";
}

inline std::vector<std::string> bound_values_text(const std::vector<SqlValue>& values) {
  std::vector<std::string> out;
  for (const auto& v : values) out.push_back(bound_value_text(v));
  return out;
}

}  // namespace mirel::test

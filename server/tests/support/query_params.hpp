#pragma once
// A route's query as the HTTP layer reads it (each name's first value, and
// every pair in its order), for the tests that call a route's reader or
// operation directly.
#include <initializer_list>
#include <string>
#include <utility>

#include "http/readers.hpp"

namespace mirel {

inline QueryParams query_of(std::initializer_list<std::pair<std::string, std::string>> pairs) {
  QueryParams q;
  for (const auto& [name, value] : pairs) {
    q.first.emplace(name, value);
    q.all.emplace_back(name, value);
  }
  return q;
}

}  // namespace mirel

/*
 * Hashes the permission texts in sorted order, so ["b","a"] and ["a","b"] both hash "a,b" and give
 * one fingerprint, while a repeated text changes it.
 */
#include "lock/roles_hash.hpp"

#include <algorithm>
#include <vector>

#include "store/open.hpp"
#include "text/json_fields.hpp"

namespace mirel {

std::string roles_hash_of(const Json& permissions) {
  std::vector<std::string> texts = strings_from_json_array(&permissions);
  std::sort(texts.begin(), texts.end());
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) joined += ',';
    joined += texts[i];
  }
  return sha256_hex(joined).substr(0, 12);
}

}  // namespace mirel

/*
 * Copies the parameters into an object, so an empty query gives {} rather than null.
 */
#include "modules/orders/query_json.hpp"

namespace mirel {

Json convert_query_to_json(const QueryParams& query) {
  Json out = Json::object();
  for (const auto& [name, value] : query.first) out[name] = value;
  return out;
}

}  // namespace mirel

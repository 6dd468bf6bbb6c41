// Query parameters as a JSON object.
#include <gtest/gtest.h>

#include "modules/orders/query_json.hpp"

using namespace mirel;

namespace {

TEST(OrderQueryJson, OneKeyPerParameterHoldingItsText) {
  QueryParams query;
  query.first = {{"page", "2"}, {"text", "áo"}};
  EXPECT_EQ(convert_query_to_json(query), (Json{{"page", "2"}, {"text", "áo"}}));
}

}  // namespace

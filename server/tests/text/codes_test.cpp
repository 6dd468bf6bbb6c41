// derive_stable_uuid against digests computed outside this code base.
#include <gtest/gtest.h>

#include "text/codes.hpp"

using namespace mirel;

namespace {

TEST(DeriveStableUuid, MatchesKnownDigestsWithVersionAndVariantBits) {
  // SHA-256("req-1@shop-A") starts 20647c57b7ddfbe2f18a...: the version
  // nibble f becomes 5 and the variant nibble f becomes b.
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"req-1", "shop-A"}, "20647c57-b7dd-5be2-b18a-44c08a54a65b"},
      {{"shop-A", "req-1"}, "dcb43ee5-2e42-5302-a6c2-9bb045107343"},
      {{"", "shop-A"}, "6b7a3f44-c7b9-50ba-9be4-ee780b543200"},
      {{"Đơn 1", "cửa-hàng"}, "2ce45f40-df4f-52e6-9263-31bc8a472740"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(derive_stable_uuid(input.first, input.second), expected) << input.first << "@" << input.second;
  }
  EXPECT_EQ(derive_stable_uuid("req-1", "shop-A"), derive_stable_uuid("req-1", "shop-A"));
}

}  // namespace

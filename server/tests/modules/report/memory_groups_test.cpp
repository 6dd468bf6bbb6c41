// The groups of the in-memory reports: every key finds its own group again
// through the table's growth and its collisions, a null key is one group
// apart that COUNT(DISTINCT) leaves out, and positions stay valid while
// groups are added.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "modules/report/memory_groups.hpp"

using namespace mirel;

namespace {

struct Count {
  int lines = 0;
};

TEST(KeyedGroups, EveryKeyKeepsItsGroupThroughGrowth) {
  KeyedGroups<Count> groups;
  // Keys alike but for their tail (as ids are), the empty text beside null,
  // and each key met again after thousands of others were added.
  std::vector<std::string> keys = {""};
  for (int i = 0; i < 5000; ++i) keys.push_back("product-" + std::to_string(i));
  std::vector<std::size_t> first;
  for (const std::string& key : keys) first.push_back(groups.position_of(key));
  const std::size_t null_group = groups.position_of(std::nullopt);
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < keys.size(); ++i) {
      ASSERT_EQ(groups.position_of(keys[i]), first[i]) << keys[i];
      ++groups.at(first[i]).lines;
    }
  EXPECT_EQ(groups.position_of(std::nullopt), null_group);
  groups.of(std::nullopt).lines += 7;
  EXPECT_EQ(groups.keyed_count(), static_cast<std::int64_t>(keys.size()));

  // Null first, then the keys' bytes; each group with its own lines.
  const auto sorted = groups.sorted([](const auto&, const auto&) { return false; });
  ASSERT_EQ(sorted.size(), keys.size() + 1);
  EXPECT_FALSE(sorted[0]->key.has_value());
  EXPECT_EQ(sorted[0]->sums.lines, 7);
  EXPECT_EQ(sorted[1]->key, std::optional<std::string>(""));
  EXPECT_EQ(sorted[2]->key, std::optional<std::string>("product-0"));
  EXPECT_EQ(sorted[3]->key, std::optional<std::string>("product-1"));
  for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_EQ(sorted[i]->sums.lines, 2) << *sorted[i]->key;
}

}  // namespace

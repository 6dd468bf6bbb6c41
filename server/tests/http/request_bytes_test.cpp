// A request's body bytes and the spool's room (http/request_bytes.hpp).
#include <gtest/gtest.h>

#include "http/request_bytes.hpp"

using namespace mirel;

// Bodies spooled by the front door share one bound of their disk: a spool
// grows only while what must stay free (the store's database, its log, a
// backup) stays free, however many bodies grow at once.
TEST(SpoolRoom, BodiesTogetherStayWithinTheFreeRoomLessWhatTheStoreKeeps) {
  const auto dir = std::filesystem::temp_directory_path();  // unnamed spool files only
  // A disk of 1 MiB free less what the bodies spooled; the store keeps 768
  // KiB of it, so 256 KiB are the bodies' together.
  BodyBytes small, first, second;
  const std::uint64_t disk = 1024 * 1024;
  auto spooled = [&] { return (first.size() > kBodyInMemory ? first.size() : 0) + (second.size() > kBodyInMemory ? second.size() : 0); };
  SpoolRoom room(dir, [] { return 768 * 1024; }, [&] { return disk - spooled(); });
  const std::string block(48 * 1024, 'x');
  ASSERT_TRUE(small.append(block, room));  // in memory: the room is not asked
  // Each body passes memory's 64 KiB and spools (96 KiB each, then 48 KiB
  // more for the first): the next block would pass the bound, and is refused.
  std::vector<bool> taken;
  for (int i = 0; i < 8; ++i) taken.push_back((i % 2 ? second : first).append(block, room));
  EXPECT_EQ(taken, (std::vector<bool>{true, true, true, true, true, false, false, false}));
  EXPECT_EQ(spooled(), 240u * 1024);
  // What was spooled reads back whole.
  std::string back(block.size(), '\0');
  EXPECT_EQ(first.read_at(block.size(), back.data(), back.size()), back.size());
  EXPECT_EQ(back, block);

  // Without a bound (a tool's server) a spool takes what the disk has.
  SpoolRoom unbounded(dir, nullptr);
  BodyBytes third;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(third.append(block, unbounded));
}

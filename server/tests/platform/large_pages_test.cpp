#include "platform/large_pages.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mirel {
namespace {

// The room is reserved whatever the system says to the advice, and the
// text's bytes are kept: a small text, one grown to megabytes, and a block
// of megabytes whose bytes are written to its end afterwards.
TEST(LargePages, ReservesAndKeepsTheBytes) {
  for (const std::size_t bytes : {std::size_t{64}, std::size_t{3} << 20, std::size_t{9} << 20}) {
    std::string text = "{\"error\":null,\"products\":[";
    const std::string head = text;
    platform::reserve_in_large_pages(text, bytes);
    EXPECT_GE(text.capacity(), bytes);
    EXPECT_EQ(text, head);
    const char* block = text.data();
    text.append(text.capacity() - text.size(), 'x');  // every byte of the room written
    EXPECT_EQ(text.data(), block) << bytes;           // written in place, never moved
    EXPECT_EQ(text.compare(0, head.size(), head), 0);
    EXPECT_EQ(text.back(), 'x');
  }
}

}  // namespace
}  // namespace mirel

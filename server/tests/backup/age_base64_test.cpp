// The base64 of age headers: unpadded, and a decoder that takes only the
// one text that encodes its bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backup/age_primitives.hpp"

namespace mirel::test {

TEST(AgeBase64, EncodesUnpaddedAndReadsItBack) {
  const struct {
    std::string_view bytes;
    std::string_view text;
  } cases[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}, {"\xfb\xef", "++8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(age::base64_encode(age::as_bytes(c.bytes)), c.text) << c.text;
    auto decoded = age::base64_decode(c.text);
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes) << c.text;
  }
  // Past the coder's piece of 65,536 characters, and a length of no whole group.
  for (std::size_t n : {49'151u, 49'152u, 49'153u, 100'000u}) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 131 + i / 251);
    const std::string text = age::base64_encode(age::as_bytes(bytes));
    EXPECT_EQ(text.size(), (n * 4 + 2) / 3) << n;
    auto decoded = age::base64_decode(text);
    ASSERT_TRUE(decoded) << n;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), bytes) << n;
  }
}

TEST(AgeBase64, RefusesEveryOtherText) {
  using namespace std::string_view_literals;
  const std::string_view texts[] = {
      "Zg==", "Zm8=", "Zm9v====", "=Zm9", "Zm=v",                  // padding, anywhere
      "Zh", "Zm9", "Zm+", "//7",                                   // unused bits not zero
      "Z", "Zm9vY", "A",                                           // 4k + 1 characters
      " Zm9v", "Zm9v ", "Zm9v\n", "\tZm9v", "Zm 9v", "Zm\r\n9v",    // white space
      "Zm9-", "Zm9_", "Zm9v.", "Zm\x80v", "Zm\0v"sv,                // other characters
  };
  for (std::string_view text : texts) EXPECT_FALSE(age::base64_decode(text)) << '"' << text << '"';
}

}  // namespace mirel::test

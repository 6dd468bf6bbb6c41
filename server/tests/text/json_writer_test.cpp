// The answer writer gives the very text of dump_json.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "text/json_writer.hpp"

namespace {

using mirel::Json;
using mirel::dump_json;
using mirel::json_text;

TEST(JsonWriter, SameTextAsTheDumpOnOddValues) {
  const std::string bad_utf8[] = {
      "\xFF", "a\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "x\xE1\xBAy", "\xE2\x82", "\x80\x80ok",
  };
  Json values = Json::array({
      nullptr, true, false, 0, -1, std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::uint64_t>::max(),
      std::uint64_t{9007199254740993u}, 1e21, 1e-7, 0.1, -0.0, 0.0, 1.0, 2.5, 123456789.123, 5e-324, 1.7976931348623157e308,
      std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      "", "plain", "quote \" and \\ backslash / slash", std::string("nul \0 byte", 10), "\b\f\n\r\t\x01\x1f\x7f",
      "Cà phê sữa đá – Bánh mì ₫ 😀", Json::array(), Json::object(), Json::array({Json::object(), Json::array()}),
      Json{{"khách hàng", "Nguyễn Văn A"}, {"a\"b", nullptr}, {"n", {1, 2.5, "x"}}},
  });
  for (const std::string& s : bad_utf8) {
    values.push_back(s);
    values.push_back(Json{{s, s}});
  }
  for (const Json& value : values) EXPECT_EQ(json_text(value), dump_json(value)) << dump_json(value);
  EXPECT_EQ(json_text(values), dump_json(values));
}

// Random texts over the bytes that matter to UTF-8 and escaping, and random
// doubles: any difference from the dump is a fault of the writer.
TEST(JsonWriter, SameTextAsTheDumpOnRandomValues) {
  std::mt19937_64 random(20261219);
  const unsigned char bytes[] = {'a', '"', '\\', 0x00, 0x1F, 0x7F, 0x80, 0xBF, 0xC2, 0xC3, 0xDF, 0xE0,
                                 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xA0, 0x90, 0x8F, 0x9F, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = random() % 8;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(bytes[random() % sizeof bytes]);
    const double number = std::bit_cast<double>(random());
    const Json value = Json::array({text, number, Json{{text, number}}});
    ASSERT_EQ(json_text(value), dump_json(value)) << round;
  }
}

// Whole floats take a path of their own below 1e15: every small one, random
// ones up to the bound and those around it.
TEST(JsonWriter, WholeFloatsAsTheDump) {
  std::mt19937_64 random(7);
  std::vector<double> values = {999999999999999.0, -999999999999999.0, 1e15, -1e15, 1e15 + 2, 4503599627370496.0,
                                9007199254740992.0, 1e16, 123456789012345.0, -0.0};
  for (int n = -20000; n <= 20000; ++n) values.push_back(n);
  for (int i = 0; i < 20000; ++i) {
    const double whole = static_cast<double>(random() % 1000000000000000u);
    values.push_back(whole);
    values.push_back(-whole);
    values.push_back(std::ldexp(1.0, static_cast<int>(random() % 60)));
  }
  for (double x : values) ASSERT_EQ(json_text(Json(x)), dump_json(Json(x))) << dump_json(Json(x));
}

}  // namespace

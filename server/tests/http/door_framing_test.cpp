// The front door's framing checks beyond Beast's parser
// (http/door_framing.hpp): lengths, transfer codings, methods, and the bare
// line feeds of a chunked body.
#include <gtest/gtest.h>

#include "http/door_framing.hpp"

using namespace mirel;

TEST(DoorFraming, OneLengthOfDigitsAndChunkedLast) {
  namespace bhttp = boost::beast::http;
  struct Case {
    std::string name;
    std::vector<std::pair<bhttp::field, std::string>> fields;
    // framing_sound takes `chunked` as an argument beside the fields, so each row states it by
    // hand; here it is true just where chunked is the last coding.
    bool chunked, sound;
  };
  const auto length = bhttp::field::content_length;
  const auto coding = bhttp::field::transfer_encoding;
  const std::vector<Case> cases = {
      {"none", {}, false, true},
      {"a length", {{length, "14"}}, false, true},
      {"a zero length", {{length, "0"}}, false, true},
      {"an empty length", {{length, ""}}, false, false},
      {"a signed length", {{length, "+14"}}, false, false},
      {"a negative length", {{length, "-14"}}, false, false},
      {"a listed length", {{length, "14, 14"}}, false, false},
      {"a spaced length", {{length, "1 4"}}, false, false},
      {"two lengths", {{length, "14"}, {length, "14"}}, false, false},
      {"chunked", {{coding, "chunked"}}, true, true},
      {"gzip then chunked", {{coding, "gzip, chunked"}}, true, true},
      {"gzip alone", {{coding, "gzip"}}, false, false},
  };
  for (const auto& c : cases) {
    bhttp::fields fields;
    // insert keeps an earlier field of the same name where set would replace it, so "two lengths"
    // reaches the check as two fields, even though both say 14.
    for (const auto& [name, value] : c.fields) fields.insert(name, value);
    EXPECT_EQ(framing_sound(fields, c.chunked), c.sound) << c.name;
  }
}

TEST(DoorFraming, MethodsAndBareLineFeeds) {
  // Names are matched with their case, so "get" is unknown, and CONNECT and TRACE are refused
  // although HTTP defines them.
  for (std::string_view m : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"}) EXPECT_TRUE(known_method(m)) << m;
  for (std::string_view m : {"FOO", "get", "CONNECT", "TRACE", ""}) EXPECT_FALSE(known_method(m)) << m;
  // True means that some line feed has no carriage return right before it: "\r\n0\n" is true for
  // its last byte, while "\r\n5\r" is false, as its final return has no line feed after it yet.
  const std::pair<std::string_view, bool> bytes[] = {
      {"", false},        {"\r\n", false},   {"\r\n5\r", false}, {"0\r\nX: a\r\n", false},
      {"5\nhel", true},   {"\n", true},      {"\r\n0\n", true},  {"0\r\nX: a\n", true},
  };
  for (const auto& [text, bare] : bytes) EXPECT_EQ(has_bare_lf(text), bare) << text;
}

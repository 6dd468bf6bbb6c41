// The text of a request target (http/target_text.hpp): percent escapes and
// the query's pieces, one way for the path, the key and the query readers.
#include <gtest/gtest.h>

#include "http/target_text.hpp"

using namespace mirel;

// Checks the two helpers on tables of inputs: percent_decode_bytes turns escapes into bytes, and
// for_each_query_piece hands the parts between "&" to a callback that can end the walk.
TEST(TargetText, PercentEscapesAndPlus) {
  struct Case {
    std::string text;
    bool plus_as_space;
    std::string decoded;
  };
  // A malformed escape stays as written: in "%4g1" the g is no hex digit, so nothing is decoded.
  // "%2B" gives "+" even with plus_as_space, as a decoded plus is not read again as a space.
  const std::vector<Case> cases = {
      {"a%20b", false, "a b"}, {"%41%62", false, "Ab"}, {"a+b", false, "a+b"}, {"a+b", true, "a b"},
      {"%2B", true, "+"},      {"%4", false, "%4"},     {"%zz", false, "%zz"}, {"%", false, "%"},
      {"%4g1", false, "%4g1"}, {"x%41", false, "xA"},   {"%ff", false, "\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode_bytes(c.text, c.plus_as_space), c.decoded) << c.text;
}

TEST(TargetText, QueryPiecesInOrderUntilStopped) {
  // Empty pieces count: three "&" give four pieces, and an empty query still gives one.
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      {"", {""}},
      {"a=1", {"a=1"}},
      {"a=1&b&&c=", {"a=1", "b", "", "c="}},
      {"&", {"", ""}},
  };
  for (const auto& [query, pieces] : cases) {
    std::vector<std::string> seen;
    EXPECT_TRUE(for_each_query_piece(query, [&](std::string_view p) {
      seen.emplace_back(p);
      return true;
    }));
    EXPECT_EQ(seen, pieces) << query;
  }
  int calls = 0;
  // Returning false at "b" ends the walk, so "c" is never passed and the result is false.
  EXPECT_FALSE(for_each_query_piece("a&b&c", [&](std::string_view p) {
    ++calls;
    return p != "b";
  }));
  EXPECT_EQ(calls, 2);
}

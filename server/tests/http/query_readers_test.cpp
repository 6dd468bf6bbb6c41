// The query parameter readers: what a missing, empty, padded or odd value
// gives, and that every refusal is the code "validate".
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "http/query_readers.hpp"
#include "query_params.hpp"

using namespace mirel;

namespace {

// Each refusal in this file is checked by its code alone, so a change to a reader's message text
// does not fail these tests.
bool is_validate(const ApiError& error) { return error.code() == "validate"; }

}  // namespace

// The text becomes a number, is cut toward zero, and then loses one: "2.9" gives 2, then 1. "nan"
// counts as 0 and so gives -1, as "0" does. "1e30" stops at the largest int64 before the one is
// taken off, so the index ends at max - 1 instead of wrapping.
TEST(QueryReaders, PageIndexIsPageLessOneAndUntrimmed) {
  const struct {
    std::optional<std::string> page;
    std::optional<std::int64_t> index;  // none: "validate"
  } cases[] = {
      {std::nullopt, 0}, {"", 0},           {"1", 0},         {"3", 2},
      {"2.9", 1},        {"0", -1},         {"nan", -1},      {" 2", std::nullopt},
      {"abc", std::nullopt}, {"1e30", std::numeric_limits<std::int64_t>::max() - 1},
  };
  for (const auto& c : cases) {
    // A missing page is an empty QueryParams, kept apart from the page given as "": both must give
    // index 0.
    QueryParams q = c.page ? query_of({{"page", *c.page}}) : QueryParams{};
    auto index = read_page_param(q);
    if (c.index) {
      ASSERT_TRUE(index) << *c.page;
      EXPECT_EQ(*index, *c.index) << c.page.value_or("(missing)");
    } else {
      ASSERT_FALSE(index) << *c.page;
      EXPECT_TRUE(is_validate(index.error()));
    }
  }
  // read_page_param lets page 0 through as -1; this reader refuses it, for callers that cannot
  // take a negative index.
  EXPECT_FALSE(read_nonnegative_page_index(query_of({{"page", "0"}})));
  EXPECT_EQ(read_nonnegative_page_index(query_of({{"page", "2"}})).value(), 1);
}

TEST(QueryReaders, IntIsTrimmedAndCutTowardZero) {
  const struct {
    std::string text;
    std::optional<std::int64_t> value;  // none: "validate"
  } cases[] = {
      {" 5 ", 5}, {"-5.9", -5}, {"1e3", 1000}, {"nan", 0}, {"-inf", std::numeric_limits<std::int64_t>::min()},
      {"abc", std::nullopt}, {"5x", std::nullopt},
  };
  for (const auto& c : cases) {
    auto value = read_int_param(query_of({{"n", c.text}}), "n");
    if (c.value) {
      // Two layers to check before `**value`: the outer one fails on a refusal, the inner one is
      // empty when the parameter holds no value.
      ASSERT_TRUE(value && *value) << c.text;
      EXPECT_EQ(**value, *c.value) << c.text;
    } else {
      ASSERT_FALSE(value) << c.text;
      EXPECT_TRUE(is_validate(value.error()));
    }
  }
  // Empty text is no refusal here: the read succeeds and holds no value.
  EXPECT_EQ(read_int_param(query_of({{"n", ""}}), "n").value(), std::nullopt);
  EXPECT_EQ(read_int_param(QueryParams{}, "n", 7).value(), 7);
}

TEST(QueryReaders, TimesAreCanonicalAndRequiredOnesMustBeGiven) {
  // A time may come as milliseconds since 1970; 1704067200000 is midnight UTC on 2024-01-01.
  EXPECT_EQ(read_time_text_param(query_of({{"t", "1704067200000"}}), "t").value(), "2024-01-01T00:00:00.000Z");
  EXPECT_TRUE(is_validate(read_time_text_param(QueryParams{}, "t").error()));
  EXPECT_TRUE(is_validate(read_time_text_param(query_of({{"t", ""}}), "t").error()));
  EXPECT_TRUE(is_validate(read_time_text_param(query_of({{"t", "1.2.3"}}), "t").error()));
  // Optional means that the parameter may be left out, not that bad text is forgiven: "soon" on
  // the next line is still refused.
  EXPECT_EQ(read_optional_time_text_param(QueryParams{}, "t").value(), std::nullopt);
  EXPECT_TRUE(is_validate(read_optional_time_text_param(query_of({{"t", "soon"}}), "t").error()));
}

TEST(QueryReaders, FilterFallsBackAndKeepsKeyOrder) {
  const Json fallback = {{"type", Json::array()}};
  EXPECT_EQ(read_filter_param(QueryParams{}, fallback), fallback);
  EXPECT_EQ(read_filter_param(query_of({{"filter", ""}}), fallback), fallback);
  EXPECT_EQ(read_filter_param(query_of({{"filter", "{oops"}}), fallback), fallback);
  // The fallback serves only a filter that is missing, empty or not parseable. Valid JSON that is
  // no object gives an empty object instead, so the fallback's "type" is absent from it.
  EXPECT_EQ(read_filter_param(query_of({{"filter", "[1]"}}), fallback), Json::object());
  EXPECT_EQ(read_filter_param(query_of({{"filter", "null"}}), fallback), Json::object());
  // Compared as dumped text, because the order shows there: sorted keys would print "a" before
  // "z".
  EXPECT_EQ(read_filter_param(query_of({{"filter", R"({"z":1,"a":2})"}}), fallback).dump(), R"({"z":1,"a":2})");
}

TEST(QueryReaders, TimeFilterBounds) {
  using Bounds = std::pair<std::optional<std::string>, std::optional<std::string>>;
  // The label "all" wins over a startTime sent beside it, so neither bound is set.
  EXPECT_EQ(read_time_filter(Json{{"timeFilter", {{"timeLabel", "all"}, {"startTime", 1704067200000}}}}), Bounds{});
  EXPECT_EQ(read_time_filter(Json{{"timeFilter", {{"startTime", 1704067200000}}}}),
            (Bounds{"2024-01-01T00:00:00.000Z", std::nullopt}));
  // An unreadable bound is dropped without failing the other. A date without a time is read as
  // midnight at UTC+7, hence 17:00 UTC on the day before.
  EXPECT_EQ(read_time_filter(Json{{"timeFilter", {{"startTime", "no time"}, {"endTime", "2024-01-01"}}}}),
            (Bounds{std::nullopt, "2023-12-31T17:00:00.000Z"}));
  EXPECT_EQ(read_time_filter(Json{{"timeFilter", "all"}}), Bounds{});
  EXPECT_EQ(read_time_filter(Json::array()), Bounds{});
}

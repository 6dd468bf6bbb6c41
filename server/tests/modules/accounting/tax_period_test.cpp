// The quarter key, its range, the page index, the time-filter narrowing and
// the body read as an object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/accounting/tax_period.hpp"

using namespace mirel;

namespace {

// Checks the parsing helpers of a tax request on plain strings, with no database. The query
// function builds the parameters a request would carry, for the helpers that read the key, the
// page index and the time filter from them. Periods are half-open ranges of UTC texts, so a
// quarter ends at the text where the next one starts.
QueryParams query(std::vector<std::pair<std::string, std::string>> pairs) {
  QueryParams q;
  for (auto& [k, v] : pairs) {
    q.first.emplace(k, v);
    q.all.emplace_back(k, v);
  }
  return q;
}

TEST(TaxPeriod, KeyFormsAndRanges) {
  struct Case {
    const char* key;
    const char* start;
    const char* end;
  };
  // Quarters start at local midnight, seven hours ahead of UTC: 1 January 2025 00:00 is
  // 2024-12-31T17:00Z. The last key shows that a space or tab around it is dropped.
  const Case cases[] = {
      {"2025-Q1", "2024-12-31T17:00:00.000Z", "2025-03-31T17:00:00.000Z"},
      {"2025-Q2", "2025-03-31T17:00:00.000Z", "2025-06-30T17:00:00.000Z"},
      {"2025-Q3", "2025-06-30T17:00:00.000Z", "2025-09-30T17:00:00.000Z"},
      {"2025-Q4", "2025-09-30T17:00:00.000Z", "2025-12-31T17:00:00.000Z"},
      {"2024-Q1", "2023-12-31T17:00:00.000Z", "2024-03-31T17:00:00.000Z"},
      {"2026-Q1", "2025-12-31T17:00:00.000Z", "2026-03-31T17:00:00.000Z"},
      {" 2025-Q1\t", "2024-12-31T17:00:00.000Z", "2025-03-31T17:00:00.000Z"},
  };
  for (const Case& c : cases) {
    auto period = resolve_tax_period(c.key);
    ASSERT_TRUE(period) << c.key;
    EXPECT_EQ(period->start, c.start) << c.key;
    EXPECT_EQ(period->end, c.end) << c.key;
  }
  auto q = parse_tax_time_key("2031-Q3");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->year, 2031);
  EXPECT_EQ(q->quarter, 3u);
  // A moment of the quarter's last instant and the next quarter's first.
  auto q1 = resolve_tax_period("2025-Q1");
  // Both texts have the same form and zone, so comparing them as strings compares the times.
  EXPECT_LT(std::string("2025-03-31T16:59:59.500Z"), q1->end);
  EXPECT_FALSE(std::string("2025-03-31T17:00:00.000Z") < q1->end);
}

TEST(TaxPeriod, MalformedKeysFailWithTheFormatMessage) {
  // The last key ends in a full-width digit, which is several bytes and not an ASCII 1.
  for (const char* key : {"2025-Q0", "2025-Q5", "2025-q1", "25-Q1", "2025Q1", "2025-Q10", "", "   ", "2025-Q１"}) {
    auto period = resolve_tax_period(key);
    ASSERT_FALSE(period) << key;
    EXPECT_EQ(period.error().text(), std::string("INVALID_DATA: ") + std::string(kTaxTimeKeyFormatMessage)) << key;
  }
}

TEST(TaxPeriod, KeyFromQueryIsTrimmed) {
  EXPECT_EQ(read_tax_time_key(query({{"taxTimeKey", " 2025-Q1 "}})), "2025-Q1");
  // The reader only trims; a quarter out of range passes through here and fails in
  // resolve_tax_period.
  EXPECT_EQ(read_tax_time_key(query({{"taxTimeKey", "2025-Q9"}})), "2025-Q9");
  EXPECT_EQ(read_tax_time_key(query({})), "");
}

TEST(TaxPeriod, PageIndex) {
  // Pages count from 1 and indexes from 0: 2.7 is cut to 2 and gives 1. Text that does not parse,
  // here even one with a leading space, gives 0, and a huge page is capped.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"3", 2}, {"2", 1}, {"2.7", 1}, {"1", 0}, {"0", 0}, {"-4", 0}, {"abc", 0}, {" 3", 0}, {"", 0}, {"nan", 0},
      {"1e30", INT64_MAX - 1}};
  for (auto [page, index] : cases) EXPECT_EQ(read_tax_page_index(query({{"page", page}})), index) << page;
  EXPECT_EQ(read_tax_page_index(query({})), 0);
}

TEST(TaxPeriod, TimeFilterOnlyNarrows) {
  const std::string q1_start = "2024-12-31T17:00:00.000Z", q1_end = "2025-03-31T17:00:00.000Z";
  struct Case {
    const char* filter;
    const char* start;
    const char* end;
  };
  // An empty endTime drops the whole filter, even with a valid startTime, while an unreadable
  // startTime drops only its own side. A bound outside the quarter leaves the quarter's own bound.
  const Case cases[] = {
      {R"({"startTime": "2025-02-01T00:00:00.000Z", "endTime": ""})", q1_start.c_str(), q1_end.c_str()},
      {R"({"startTime": "2025-02-01T00:00:00.000Z", "endTime": "2025-02-28T00:00:00.000Z"})",
       "2025-02-01T00:00:00.000Z", "2025-02-28T00:00:00.000Z"},
      {R"({"startTime": "2024-01-01T00:00:00.000Z", "endTime": "2026-01-01T00:00:00.000Z"})", q1_start.c_str(),
       q1_end.c_str()},
      {R"([1, 2])", q1_start.c_str(), q1_end.c_str()},
      {R"(not json)", q1_start.c_str(), q1_end.c_str()},
      {R"({"startTime": "garbage", "endTime": "2025-03-01T00:00:00.000Z"})", q1_start.c_str(),
       "2025-03-01T00:00:00.000Z"},
  };
  for (const Case& c : cases) {
    std::string start = q1_start, end = q1_end;
    narrow_period_by_time_filter(query({{"timeFilter", c.filter}}), start, end);
    EXPECT_EQ(start, c.start) << c.filter;
    EXPECT_EQ(end, c.end) << c.filter;
  }
}

TEST(TaxPeriod, BodyAsObject) {
  for (const char* body : {"[1]", "\"x\"", "{\"a\":1} x", "", "null", "3"})
    EXPECT_EQ(parse_json_body_object(body), Json::object()) << body;
  // Key order is kept as sent: b stays first, where sorted keys would put a there.
  Json ordered = parse_json_body_object(" {\"b\": 1, \"a\": 2}\r\n");
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered.begin().key(), "b");
}

}  // namespace

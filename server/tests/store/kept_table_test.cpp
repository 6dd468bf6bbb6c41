// The day plan of the kept tables' readers: which days come from the kept
// rows, and which edge spans are added from the rows or taken off the kept
// rows, for local periods at +7, bounds at midnight, ranges with no whole
// day between their edges, an exclusive end, edges of no clock length
// (no span), and bounds that are no dates.
#include <gtest/gtest.h>

#include <string>

#include "store/kept_table.hpp"

using namespace mirel;

namespace kept_table_test {

// The plan as a text: "[first, last)" then each span, "+" added or "-" taken
// off, with its brackets; "none" for no plan.
std::string text_of(const DaySpan& s) {
  // A square bracket takes the bound in, a round one leaves it out. A negative span open at its
  // start prints as "-(2024-12-31T16:59:59.999Z, 2025-01-01)".
  return std::string(s.sign > 0 ? "+" : "-") + (s.from_inclusive ? "[" : "(") + s.from + ", " + s.to +
         (s.to_inclusive ? "]" : ")");
}
// The kept days print half-open, so last is the day after the final kept one. Spans keep the
// plan's order, which makes the expected texts also fix that the start edge comes before the end
// edge.
std::string text_of(const std::optional<DayPlan>& plan) {
  if (!plan) return "none";
  std::string out = "[" + plan->first + ", " + plan->last + ")";
  for (const DaySpan& s : plan->spans) out += " " + text_of(s);
  return out;
}

// An edge day with more than twelve hours inside the range is taken as its kept row, and the part
// outside is subtracted; with twelve hours or less, its part inside is added from the rows. In
// these cases a plan also needs at least one whole UTC day between the two edge days, otherwise
// the answer is "none".
TEST(DayPlan, AnEdgeDayMostlyInsideIsItsKeptRowLessItsPartOutside) {
  struct Case {
    const char* what;
    const char* start;
    const char* end;
    // Decides on which side the end moment itself falls. An inclusive end closes an added span
    // with "]" and opens a subtracted one with "(", while an exclusive end gives ")" and "[", so
    // the moment is neither lost nor counted twice.
    RangeEnd range_end;
    // "none" means that the whole range is read from the rows.
    const char* plan;
  };
  // In the first case 2023-12-31 has seven hours inside, so they are added. 2024-12-31 has
  // seventeen inside, so it stays among the kept days and its last seven hours come off. The noon
  // cases fix the limit: a start at 12:00:00.000 leaves exactly half a day and is added, one at
  // 11:59:59.999 leaves a millisecond more and turns into a subtraction. A bare day sorts as text
  // before any time of that day, so a span from "2024-05-12" takes in its midnight.
  const Case cases[] = {
      {"a local year at +7: the last UTC day taken whole, less its seven hours after the end",
       "2023-12-31T17:00:00.000Z", "2024-12-31T16:59:59.999Z", RangeEnd::Inclusive,
       "[2024-01-01, 2025-01-01) +[2023-12-31T17:00:00.000Z, 2024-01-01) "
       "-(2024-12-31T16:59:59.999Z, 2025-01-01)"},
      {"a local year at -5: the first UTC day mostly inside", "2024-01-01T05:00:00.000Z", "2025-01-01T04:59:59.999Z",
       RangeEnd::Inclusive,
       "[2024-01-01, 2025-01-01) -[2024-01-01, 2024-01-01T05:00:00.000Z) +[2025-01-01, 2025-01-01T04:59:59.999Z]"},
      {"a local day at +7 over two UTC days, no whole day between: the rows", "2024-12-30T17:00:00.000Z",
       "2024-12-31T16:59:59.999Z", RangeEnd::Inclusive, "none"},
      {"a local week at +7", "2024-12-24T17:00:00.000Z", "2024-12-31T16:59:59.999Z", RangeEnd::Inclusive,
       "[2024-12-25, 2025-01-01) +[2024-12-24T17:00:00.000Z, 2024-12-25) -(2024-12-31T16:59:59.999Z, 2025-01-01)"},
      {"a local quarter at +7, its end exclusive", "2024-09-30T17:00:00.000Z", "2024-12-31T17:00:00.000Z",
       RangeEnd::Exclusive,
       "[2024-10-01, 2025-01-01) +[2024-09-30T17:00:00.000Z, 2024-10-01) -[2024-12-31T17:00:00.000Z, 2025-01-01)"},
      {"bounds at midnight: the start day whole, the end day's one millisecond from the rows",
       "2024-05-10T00:00:00.000Z", "2024-05-12T00:00:00.000Z", RangeEnd::Inclusive,
       "[2024-05-10, 2024-05-12) +[2024-05-12, 2024-05-12T00:00:00.000Z]"},
      {"an exclusive end at midnight reads nothing of its day: no span at either edge", "2024-05-10T00:00:00.000Z",
       "2024-05-12T00:00:00.000Z", RangeEnd::Exclusive, "[2024-05-10, 2024-05-12)"},
      {"an exclusive end at midnight after a start inside its day", "2024-05-10T20:00:00.000Z",
       "2024-05-12T00:00:00.000Z", RangeEnd::Exclusive, "[2024-05-11, 2024-05-12) +[2024-05-10T20:00:00.000Z, 2024-05-11)"},
      {"a start at midnight, the end day taken whole less its part after", "2024-05-10T00:00:00.000Z",
       "2024-05-12T20:00:00.000Z", RangeEnd::Inclusive, "[2024-05-10, 2024-05-13) -(2024-05-12T20:00:00.000Z, 2024-05-13)"},
      {"an exclusive end a millisecond after midnight keeps its span", "2024-05-10T00:00:00.001Z",
       "2024-05-12T00:00:00.001Z", RangeEnd::Exclusive,
       "[2024-05-10, 2024-05-12) -[2024-05-10, 2024-05-10T00:00:00.001Z) +[2024-05-12, 2024-05-12T00:00:00.001Z)"},
      {"whole UTC days, their end inclusive at the last millisecond: the kept rows alone", "2024-05-10T00:00:00.000Z",
       "2024-05-12T23:59:59.999Z", RangeEnd::Inclusive, "[2024-05-10, 2024-05-13)"},
      {"an exclusive end at the last millisecond keeps its span", "2024-05-10T00:00:00.000Z",
       "2024-05-12T23:59:59.999Z", RangeEnd::Exclusive, "[2024-05-10, 2024-05-13) -[2024-05-12T23:59:59.999Z, 2024-05-13)"},
      {"a whole UTC day: the rows", "2024-05-10T00:00:00.000Z", "2024-05-10T23:59:59.999Z", RangeEnd::Inclusive,
       "none"},
      {"inside one day: the rows", "2024-05-10T03:00:00.000Z", "2024-05-10T20:00:00.000Z", RangeEnd::Inclusive,
       "none"},
      {"half a day exactly stays with the rows", "2024-05-10T12:00:00.000Z", "2024-05-12T11:59:59.999Z",
       RangeEnd::Inclusive,
       "[2024-05-11, 2024-05-12) +[2024-05-10T12:00:00.000Z, 2024-05-11) +[2024-05-12, 2024-05-12T11:59:59.999Z]"},
      {"a start at noon less a millisecond is mostly inside", "2024-05-10T11:59:59.999Z", "2024-05-12T00:00:00.000Z",
       RangeEnd::Exclusive,
       "[2024-05-10, 2024-05-12) -[2024-05-10, 2024-05-10T11:59:59.999Z)"},
      {"two edge days, both mostly outside, no day between", "2024-05-10T20:00:00.000Z",
       "2024-05-11T03:00:00.000Z", RangeEnd::Inclusive, "none"},
      {"the whole days between two short edges, as the rows' road", "2024-05-10T20:00:00.000Z",
       "2024-05-13T03:00:00.000Z", RangeEnd::Inclusive,
       "[2024-05-11, 2024-05-13) +[2024-05-10T20:00:00.000Z, 2024-05-11) +[2024-05-13, 2024-05-13T03:00:00.000Z]"},
      {"a month's end over a year", "2024-12-30T00:00:00.000Z", "2025-01-01T23:59:59.999Z", RangeEnd::Inclusive,
       "[2024-12-30, 2025-01-02)"},
      {"a bound that is no canonical time keeps its edge from the rows", "2024-05-10 03:00", "2024-05-13 20:00",
       RangeEnd::Inclusive, "[2024-05-11, 2024-05-13) +[2024-05-10 03:00, 2024-05-11) +[2024-05-13, 2024-05-13 20:00]"},
      {"start after end", "2024-05-12T00:00:00.000Z", "2024-05-10T00:00:00.000Z", RangeEnd::Inclusive, "none"},
      {"a bound that is no date", "yesterday", "2024-05-10T00:00:00.000Z", RangeEnd::Inclusive, "none"},
  };
  // Comparing texts checks days, signs, brackets and span order at once, and EXPECT lets the
  // remaining cases run after a mismatch.
  for (const Case& c : cases) EXPECT_EQ(text_of(day_plan(c.start, c.end, c.range_end)), c.plan) << c.what;
}

// The part of the range inside a day the plan keeps: from the start or the
// day's midnight to the end (inclusive or not) or the next midnight.
TEST(DayPlan, TheRangeInsideAKeptDay) {
  // The range end is left out here; the closing "]" expected below shows that it defaults to
  // inclusive.
  const std::optional<DayPlan> year = day_plan("2023-12-31T17:00:00.000Z", "2024-12-31T16:59:59.999Z");
  // The plan is an optional and is dereferenced next, so an empty one has to stop the test.
  ASSERT_TRUE(year);
  // This is the counterpart of the span the plan subtracts: the inside ends with the end moment
  // included, and the subtracted part starts just after it. Together they cover the day with no
  // gap and no overlap.
  EXPECT_EQ(text_of(year->inside_of("2024-12-31")), "+[2024-12-31, 2024-12-31T16:59:59.999Z]");
  const std::optional<DayPlan> quarter =
      day_plan("2024-09-30T17:00:00.000Z", "2024-12-31T17:00:00.000Z", RangeEnd::Exclusive);
  ASSERT_TRUE(quarter);
  // With an exclusive end the moment 17:00 belongs to the subtracted part, so the inside closes
  // with a round bracket.
  EXPECT_EQ(text_of(quarter->inside_of("2024-12-31")),
            "+[2024-12-31, 2024-12-31T17:00:00.000Z)");
  const std::optional<DayPlan> start = day_plan("2024-01-01T05:00:00.000Z", "2025-01-01T04:59:59.999Z");
  ASSERT_TRUE(start);
  // The outside part lies at the front of this day, so the inside runs from the start, which is
  // included, to the next midnight, which is not: nineteen of the 24 hours.
  EXPECT_EQ(text_of(start->inside_of("2024-01-01")), "+[2024-01-01T05:00:00.000Z, 2024-01-02)");
}

}  // namespace kept_table_test

// The readings of the sell-order list parameters that need no server: the
// phone forms of the search text, integer texts and the local day's start.
#include <gtest/gtest.h>

#include "modules/orders/list_params.hpp"
#include "text/values.hpp"
#include "test_clock.hpp"
#include "text/time.hpp"

using namespace mirel;

namespace {

// Tables of inputs and expected results drive three kinds of reading: phone-like search text,
// signed integers with the page offsets built on them, and the start of the shop's day in UTC. The
// first two are plain functions of their text; the last also depends on a clock that the test
// fixes before each call and releases at the end.
TEST(SellOrderListParams, PhoneFormsBecomeTenDigits) {
  struct Case {
    const char* text;
    const char* searched;
  };
  // After the separators go, +84, 0084 or 84 followed by exactly nine digits becomes 0 and those
  // nine digits. Text that does not end up as ten digits starting with 0 comes back as it was
  // typed, spaces included.
  const Case cases[] = {
      {"+84 912-345.678", "0912345678"},
      {"0084912345678", "0912345678"},
      {"84 91 234 5678", "0912345678"},
      {"(091) 234-5678", "0912345678"},
      {"  0912345678\t", "0912345678"},
      {"+84 12 345", "+84 12 345"},  // a +84 number with fewer than nine digits stays as written
      {"+84 912 345 6789", "+84 912 345 6789"},
      {"+84 91234567a", "+84 91234567a"},
      {"849123456789", "849123456789"},  // twelve characters
      {"1912345678", "1912345678"},
      {"091234567", "091234567"},
      {"  ", "  "},  // nothing left after trimming: kept untrimmed
      {" an ", " an "},
      {"0912\u00a0345678", "0912\u00a0345678"},  // only the five separators are dropped
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_phone_query(c.text), c.searched) << c.text;
}

TEST(SellOrderListParams, IntegerTextsAndPageOffsets) {
  EXPECT_EQ(parse_signed_integer_text("+7"), 7);
  EXPECT_EQ(parse_signed_integer_text("-12"), -12);
  EXPECT_EQ(parse_signed_integer_text("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parse_signed_integer_text("-9223372036854775808"), INT64_MIN);
  // One optional sign and ASCII digits are all that is accepted; the long number is one past
  // INT64_MAX.
  for (const char* bad : {"", "+", "-", " 1", "1 ", "1.0", "1e3", "0x10", "9223372036854775808", "٣"})
    EXPECT_EQ(parse_signed_integer_text(bad), std::nullopt) << bad;

  struct Case {
    const char* page;
    std::int64_t offset;
  };
  // The offset is (page - 1) * 20, and pages below 1 or unreadable ones count as the first. In the
  // last case 461168601842738791 * 20 is 9223372036854775820, 13 above INT64_MAX, so the result
  // saturates instead of wrapping.
  const Case cases[] = {{"1", 0},
                        {"2", 20},
                        {"3", 40},
                        {"0", 0},
                        {"-5", 0},
                        {"x", 0},
                        {"9223372036854775807", INT64_MAX},
                        {"461168601842738792", INT64_MAX}};
  for (const Case& c : cases) {
    const std::string page = c.page;
    EXPECT_EQ(page_param_offset(&page, 20), c.offset) << c.page;
  }
  EXPECT_EQ(page_param_offset(nullptr, 20), 0);
}

TEST(SellOrderListParams, StartOfTheLocalDay) {
  struct Case {
    const char* now;
    const char* start;
  };
  // Local midnight at +7 is 17:00 UTC, so one millisecond decides between the first two days. The
  // last start lies before 1970, which makes its millisecond value negative.
  const Case cases[] = {{"2025-01-01T16:59:59.999Z", "2024-12-31T17:00:00.000Z"},
                        {"2025-01-01T17:00:00.000Z", "2025-01-01T17:00:00.000Z"},
                        {"1970-01-01T00:00:00.000Z", "1969-12-31T17:00:00.000Z"}};
  for (const Case& c : cases) {
    set_test_clock(parse_time_text_millis(c.now));
    EXPECT_EQ(start_of_local_today(), c.start) << c.now;
  }
  // The fixed time outlives the test body, so it is released here for whatever runs next.
  set_test_clock(std::nullopt);
}

}  // namespace

#pragma once
// The values of a past-sales sheet's cells, filled in by hand in many
// shapes: texts, numbers with Vietnamese or English digit grouping, cells of
// several phone numbers, and sale times as Excel serials or written texts.
// None fails: what cannot be read comes out empty or none.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/xlsx_reader.hpp"

namespace mirel {

// format_cell_text trimmed of white space at both ends.
std::string read_cell_text(const Cell& cell);

// Integer and float cells as they are; empty cells and empty texts none;
// any other cell's text without white space, reduced to digits , - . and
// read with "1.500" / "1.234,5" (Vietnamese) or "1,234" / "1,234.5"
// (English) grouping, a lone "," being a decimal comma ("12,5").
std::optional<double> read_cell_number(const Cell& cell);

// True when `text` (one leading '-' dropped) is digits grouped by `group` in
// threes after a first group of one to three, optionally followed by
// `decimal` and one or more digits.
bool is_grouped_number(std::string_view text, char group, char decimal);

// The phones of a cell: split at line feeds, ',' and ';', stripped of white
// space and ( ) - ., pieces without a digit dropped; "+84..." and an
// 11-character "84..." become "0...", and nine digits get a leading 0.
std::vector<std::string> split_phone_cell(std::string_view text);

// The sale time of a cell: the UTC time text, or, from a day-first text
// ("05/03/24 2:30 PM"), the local text "2024-03-05T14:30:00+07:00". Number
// cells are Excel serials at UTC+7 (truncated to the millisecond; date-time
// cells rounded); texts are RFC 3339, ISO forms with or without an offset
// (no offset: UTC+7), a bare 10-character date (UTC midnight), year-first
// "2024/3/5 8:05" (UTC+7) or day-first dates.
std::optional<std::string> read_cell_time(const Cell& cell);

}  // namespace mirel

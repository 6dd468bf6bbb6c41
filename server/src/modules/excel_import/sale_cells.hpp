#pragma once
// The values of a past-sales sheet's cells, filled in by hand in many
// shapes: texts, numbers with Vietnamese or English digit grouping, cells of
// several phone numbers, and sale times as Excel serials or written texts.
// None fails: what cannot be read comes out empty or none.
#include <optional>
#include <string>

#include "text/xlsx_reader.hpp"

namespace mirel {

// format_cell_text trimmed of white space at both ends.
std::string read_cell_text(const Cell& cell);

// Integer and float cells as they are; empty cells and empty texts none;
// any other cell's text by read_grouped_number_text (text/number_text.hpp).
// Phone cells are read by split_phone_numbers.
std::optional<double> read_cell_number(const Cell& cell);

// The sale time of a cell as a time text, or, from a day-first text, the
// local text "2024-03-05T14:30:00+07:00". Integer and float cells are Excel
// serials at UTC+7 (excel_serial_local_millis_cut), date-time cells the
// instant of excel_serial_millis taken at UTC+7; texts are read by
// read_written_time_text (text/written_time.hpp).
std::optional<std::string> read_cell_time(const Cell& cell);

}  // namespace mirel

/*
 * Reads hand-filled cells by their stored kind first and by their text only when the kind does not
 * settle the value. Numbers and times come back as optionals, so callers can tell an unreadable
 * cell from a zero.
 */
#include "modules/excel_import/sale_cells.hpp"

#include <cstdint>

#include "modules/excel_import/workbook.hpp"
#include "text/number_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"
#include "text/written_time.hpp"

namespace mirel {

std::string read_cell_text(const Cell& cell) {
  return std::string(trim_unicode_whitespace(format_cell_text(cell)));
}

std::optional<double> read_cell_number(const Cell& cell) {
  if (cell.kind == CellKind::Integer) return static_cast<double>(cell.integer);
  if (cell.kind == CellKind::Float) return cell.number;
  if (cell.kind == CellKind::Empty || (cell.kind == CellKind::Text && cell.text.empty())) return std::nullopt;
  return read_grouped_number_text(read_cell_text(cell));
}

std::optional<std::string> read_cell_time(const Cell& cell) {
  switch (cell.kind) {
    case CellKind::Integer:
    case CellKind::Float: {
      const double serial = cell.kind == CellKind::Integer ? static_cast<double>(cell.integer) : cell.number;
      const std::optional<std::int64_t> millis = excel_serial_local_millis_cut(serial);
      if (!millis) return std::nullopt;
      return format_time_millis(*millis);
    }
    case CellKind::DateTime: {
      const std::optional<std::int64_t> millis = excel_serial_millis(cell.number);
      if (!millis) return std::nullopt;
      // The cell shows local wall time, so the offset is taken off to get the instant: 14:30 at
      // UTC+7 is 07:30 UTC.
      return format_time_millis(*millis - kLocalOffsetMillis);
    }
    case CellKind::Empty: return std::nullopt;
    default: break;
  }
  // Kinds other than numbers, date-times and empty cells are read through their text.
  if (cell.kind == CellKind::Text && cell.text.empty()) return std::nullopt;
  const std::string text = read_cell_text(cell);
  if (text.empty()) return std::nullopt;
  return read_written_time_text(text);
}

}  // namespace mirel

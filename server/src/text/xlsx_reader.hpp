#pragma once
// An xlsx workbook read from bytes in memory: the zip package through
// ZipArchive (bounded inflation), each XML part streamed through expat, so
// memory grows with the cells kept, not with the XML read. What one workbook
// may keep (its cells and shared strings, 128 MiB) and how deep its elements
// may nest (256) are bounded; a part with a document type declaration (the
// only way to entities) is refused. Beyond a bound the workbook is
// unreadable.
//
// What is read: the sheets in workbook order (hidden ones too) through the
// workbook's relationships; shared strings (rich-text runs joined, phonetic
// runs left out); inline strings; formula cells as their cached results;
// booleans; error cells; ISO dates stored as text (t="d"); and the styles'
// number formats (built-in and custom), which tell date, time and duration
// cells from plain numbers. Cells without a value are not kept.
//
// Date-time cells carry their serial in the 1900 date system whatever the
// workbook uses: a workbook that declares date1904 has 1,462 days added to
// its serials, so serial - 25569 is always days since 1970-01-01.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirel {

enum class CellKind : std::uint8_t { Empty, Integer, Float, Text, Boolean, DateTime, IsoDateTime, IsoDuration, Error };

enum class CellErrorKind : std::uint8_t { Div0, NotAvailable, Name, Null, Num, Ref, Value, GettingData };

struct Cell {
  CellKind kind = CellKind::Empty;
  CellErrorKind error = CellErrorKind::Value;  // Error cells
  bool boolean = false;                        // Boolean cells
  std::int64_t integer = 0;                    // Integer cells
  double number = 0;                           // Float cells; DateTime: the 1900-system serial
  std::string text;                            // Text, IsoDateTime, IsoDuration cells
};

// One kept cell of a row: its zero-based column and value.
struct GridCell {
  std::uint32_t col = 0;
  Cell value;
};

// The cells of one sheet, row by row, sparse: only cells with a value are
// kept, so a wide or sparse row costs what it holds. Positions are
// zero-based (row 0 is the sheet's row 1, column 0 is column A).
class CellGrid {
 public:
  // True when the sheet holds no cell; then the rectangle is meaningless.
  bool empty() const { return cells_.empty(); }
  // The used rectangle, last row and column included.
  std::uint32_t first_row() const { return first_row_; }
  std::uint32_t first_col() const { return first_col_; }
  std::uint32_t last_row() const { return last_row_; }
  std::uint32_t last_col() const { return last_col_; }
  // The cell at a position; an empty cell outside the kept ones.
  const Cell& at(std::uint32_t row, std::uint32_t col) const;
  // The kept cells of a row in column order (none for a row without cells).
  std::span<const GridCell> row_cells(std::uint32_t row) const;

  // Building (the reader): cells come row by row; a repeated position keeps
  // the later value. `reserve` is a hint of the number of cells to come.
  // Cells added in order (rows rising, columns rising within a row) are kept
  // where they were added; any other order is sorted by finish().
  void reserve(std::size_t cells) { cells_.reserve(cells); }
  void add(std::uint32_t row, std::uint32_t col, Cell value);
  void finish();

 private:
  struct RowSpan {
    std::uint32_t row;
    std::uint32_t begin;  // index into cells_
    std::uint32_t end;
  };
  void sort_and_merge();

  std::vector<GridCell> cells_;
  std::vector<RowSpan> rows_;  // runs of cells of one row as added; sorted by row after finish()
  bool in_order_ = true;       // while building: every cell after the one before it
  std::uint32_t first_row_ = 0, first_col_ = 0, last_row_ = 0, last_col_ = 0;
};

struct XlsxSheet {
  std::string name;
  bool hidden = false;
  CellGrid cells;
};

// The sheets in workbook order, or the reason the bytes are not a readable
// workbook (for logs; callers answer one message of their own). Any sheet
// that cannot be read fails the whole workbook.
std::expected<std::vector<XlsxSheet>, std::string> read_xlsx_workbook(std::string_view bytes);

}  // namespace mirel

#pragma once
// A workbook of the xlsx writer being built for export. In the normal mode
// the writer keeps every cell in memory and writes only when the workbook is
// closed; in the row-by-row mode each sheet keeps only its current row and
// spills the rows before it to a temporary file of the exports folder (opened
// and unlinked at once), so a sheet of any length fills in bounded memory,
// but its rows must be written in order and it can neither merge cells nor
// go back to an earlier row. The frame closes the workbook after the export
// has read its rows (export_files.hpp). The file it closes into is a
// temporary of the exports folder whose name starts with '.' and does not
// end in ".xlsx": never downloadable, never taken by the clean-up.
#include <xlsxwriter.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "base/api_error.hpp"

namespace mirel {

// The result of filling a workbook: the writer's first error, if any.
using XlsxStatus = std::expected<void, lxw_error>;

// Runs the writer call and turns its error code into XlsxStatus.
inline XlsxStatus xlsx_ok(lxw_error error) {
  if (error != LXW_NO_ERROR) return std::unexpected(error);
  return {};
}

// The writer's error while filling as INVALID_DATA "Lỗi tạo file Excel: {}";
// success passes.
Status map_xlsx_error(const XlsxStatus& filled);

// How a workbook keeps its cells until it is closed (see above).
enum class WorkbookRows : std::uint8_t { InMemory, RowByRow };

class ExportWorkbook {
 public:
  // A new empty workbook that will close into a temporary file of `folder`.
  // Fails (INVALID_DATA "Lỗi tạo file Excel: ...") only when the writer
  // cannot allocate it.
  static Result<ExportWorkbook> create(const std::filesystem::path& folder,
                                       WorkbookRows rows = WorkbookRows::InMemory);

  ExportWorkbook(ExportWorkbook&& other) noexcept;
  ExportWorkbook& operator=(ExportWorkbook&& other) noexcept;
  ExportWorkbook(const ExportWorkbook&) = delete;
  ExportWorkbook& operator=(const ExportWorkbook&) = delete;
  // An unclosed workbook is freed without writing; a temporary file that
  // was not moved into place is removed.
  ~ExportWorkbook();

  lxw_workbook* get() const { return book_; }
  // A new worksheet, or the writer's reason to refuse the name.
  std::expected<lxw_worksheet*, lxw_error> add_sheet(const char* name) const;
  lxw_format* add_format() const { return workbook_add_format(book_); }

  // Writes the workbook into its temporary file (once). The writer's error
  // as INVALID_DATA "Không tạo được file Excel: {}".
  Status close();
  const std::filesystem::path& temporary_path() const { return temporary_; }

 private:
  ExportWorkbook(lxw_workbook* book, std::filesystem::path temporary) : book_(book), temporary_(std::move(temporary)) {}
  void release();

  lxw_workbook* book_ = nullptr;
  std::filesystem::path temporary_;
  std::string temporary_text_;
};

// The format of a font size (and bold when asked); the building block of
// every export's formats.
lxw_format* add_sized_format(const ExportWorkbook& book, double size, bool bold = false);

}  // namespace mirel

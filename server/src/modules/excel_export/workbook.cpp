/*
 * Owns a libxlsxwriter workbook together with the temporary file it closes into. The expected
 * order is create, then add sheets and formats, then close, after which the file at temporary_path
 * can be used while the object lives. A null book_ marks a workbook that is closed or moved from,
 * and an empty temporary_ means there is no file to remove; release relies on both.
 */
#include "modules/excel_export/workbook.hpp"

#include <cstdio>
#include <random>
#include <utility>

namespace mirel {

namespace {

std::string temporary_workbook_name() {
  // One generator per thread, seeded on first use, so concurrent exports draw names without a
  // lock.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  char name[48];
  std::snprintf(name, sizeof name, ".workbook-%016llx.part", static_cast<unsigned long long>(generator()));
  return name;
}

}  // namespace

Status map_xlsx_error(const XlsxStatus& filled) {
  if (filled) return {};
  return fail_invalid_data(std::string("Lỗi tạo file Excel: ") + lxw_strerror(filled.error()));
}

Result<ExportWorkbook> ExportWorkbook::create(const std::filesystem::path& folder, WorkbookRows rows) {
  std::filesystem::path temporary = folder / temporary_workbook_name();
  std::string text = temporary.string();
  // The row files go to the exports folder rather than the system's temporary
  // folder, which may be held in memory.
  std::string row_folder = folder.string();
  lxw_workbook_options options{};
  options.constant_memory = rows == WorkbookRows::RowByRow ? LXW_TRUE : LXW_FALSE;
  options.tmpdir = row_folder.data();
  lxw_workbook* book = workbook_new_opt(text.c_str(), &options);
  if (book == nullptr) return fail_invalid_data(std::string("Lỗi tạo file Excel: ") + lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
  // From here `made` owns the workbook and the path, so its destructor cleans up on whatever way
  // out follows.
  ExportWorkbook made(book, std::move(temporary));
  made.temporary_text_ = std::move(text);
  return made;
}

// Assignment works on the fresh object because the member defaults (null book_, empty path) leave
// release nothing to do.
ExportWorkbook::ExportWorkbook(ExportWorkbook&& other) noexcept { *this = std::move(other); }

ExportWorkbook& ExportWorkbook::operator=(ExportWorkbook&& other) noexcept {
  if (this != &other) {
    release();
    book_ = std::exchange(other.book_, nullptr);
    // A plain move need not leave the path empty, and the destructor of `other` would then delete
    // the file that now belongs to this object.
    temporary_ = std::exchange(other.temporary_, {});
    temporary_text_ = std::exchange(other.temporary_text_, {});
  }
  return *this;
}

ExportWorkbook::~ExportWorkbook() { release(); }

// Errors of the removal are ignored: the file may not have been written yet, or may already have
// been moved away. Can be called again, as book_ is nulled when freed.
void ExportWorkbook::release() {
  if (book_ != nullptr) lxw_workbook_free(std::exchange(book_, nullptr));
  if (!temporary_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

Status ExportWorkbook::close() {
  if (book_ == nullptr) return fail_invalid_data("Không tạo được file Excel: workbook already closed");
  // book_ is cleared before the call, so neither a second close nor the destructor touches the
  // freed workbook. The sheet and format pointers handed out earlier end with it.
  lxw_error error = workbook_close(std::exchange(book_, nullptr));  // frees the workbook whatever happens
  if (error != LXW_NO_ERROR) return fail_invalid_data(std::string("Không tạo được file Excel: ") + lxw_strerror(error));
  return {};
}

std::expected<lxw_worksheet*, lxw_error> ExportWorkbook::add_sheet(const char* name) const {
  // Checked first so the caller learns why a name is refused, such as a duplicate or one that is
  // too long; adding the sheet reports failure only as null.
  if (lxw_error refused = workbook_validate_sheet_name(book_, name); refused != LXW_NO_ERROR)
    return std::unexpected(refused);
  lxw_worksheet* sheet = workbook_add_worksheet(book_, name);
  if (sheet == nullptr) return std::unexpected(LXW_ERROR_MEMORY_MALLOC_FAILED);
  return sheet;
}

lxw_format* add_sized_format(const ExportWorkbook& book, double size, bool bold) {
  lxw_format* format = book.add_format();
  format_set_font_size(format, size);
  if (bold) format_set_bold(format);
  return format;
}

}  // namespace mirel

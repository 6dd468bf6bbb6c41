// The workbook reader on a 50,000-row x 30-column workbook (texts from a
// shared-string table, unique texts, whole and fractional numbers, dates),
// written once by libxlsxwriter into the temporary folder, against
// openpyxl reading the same file in its fast read-only mode (Debian's
// /usr/bin/python3) in the same run. Prints both times (best of the
// rounds), the ratio, the size of the unpacked sheet XML and the reader's
// peak memory above what the process held before.
//
//   xlsx_read_bench [rows=50000] [rounds=3]
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_registry.hpp"
#include "modules/excel_import/workbook.hpp"
#include "text/zip_archive.hpp"

namespace xlsx_read_bench {

using namespace mirel;

namespace {

// A multiple of 5, so each of the five kinds of cell in write_workbook fills six columns.
constexpr int kColumns = 30;

void write_workbook(const std::string& path, int rows) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Dữ liệu");
  lxw_format* date = workbook_add_format(workbook);
  format_set_num_format(date, "dd/mm/yyyy hh:mm");
  // The headings take row 0, so the data starts at row 1 and the sheet has rows + 1 rows.
  for (int c = 0; c < kColumns; ++c)
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), ("Cột " + std::to_string(c)).c_str(), nullptr);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const auto col = static_cast<lxw_col_t>(c);
      switch (c % 5) {
        // At most 200 different texts, so the shared-string table gets many repeated references.
        case 0: worksheet_write_string(sheet, r, col, ("Nhóm hàng " + std::to_string((r + c) % 200)).c_str(), nullptr); break;
        // A different text in each cell: c stays below 31, so r * 31 + c never repeats. Row 1,
        // column 1 gives 32; row 2, column 1 gives 63.
        case 1: worksheet_write_string(sheet, r, col, ("Sản phẩm số " + std::to_string(r * 31 + c)).c_str(), nullptr); break;
        case 2: worksheet_write_number(sheet, r, col, r * 1000.0 + c, nullptr); break;
        case 3: worksheet_write_number(sheet, r, col, r / 7.0, nullptr); break;
        // A spreadsheet date is a day count, so r / 24.0 moves one hour per row. Only the cell
        // format marks the number as a date.
        default: worksheet_write_number(sheet, r, col, 45000.0 + r / 24.0, date); break;
      }
    }
  }
  // libxlsxwriter assembles the file and frees the workbook here, so this is where a write failure
  // shows.
  if (workbook_close(workbook) != LXW_NO_ERROR) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// A high-water mark, in KiB on Linux: it never falls, so callers compare two readings.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Python takes the time itself, after its imports, so starting the interpreter is not counted. The
// sum visits each cell, which matters because read-only mode parses rows as they are iterated.
// Returns -1 if the command gives no two numbers, as when openpyxl is not installed.
double openpyxl_seconds(const std::string& path) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys,time,openpyxl\n"
      "t=time.perf_counter()\n"
      "wb=openpyxl.load_workbook(sys.argv[1],read_only=True)\n"
      "n=sum(1 for ws in wb.worksheets for row in ws.iter_rows(values_only=True) for v in row if v is not None)\n"
      "print(time.perf_counter()-t, n)\" " + path;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  double seconds = -1;
  long cells = 0;
  if (std::fscanf(pipe, "%lf %ld", &seconds, &cells) != 2) seconds = -1;
  ::pclose(pipe);
  return seconds;
}

}  // namespace

int run(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const auto dir = std::filesystem::temp_directory_path() / "mirel-xlsx-bench";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / ("sheet-" + std::to_string(rows) + ".xlsx")).string();
  // A file left by an earlier run is used again, and its name carries only the row count. After a
  // change to write_workbook, delete the old file or the bench keeps reading the former content.
  if (!std::filesystem::exists(path)) write_workbook(path, rows);
  const std::string bytes = read_all(path);

  std::size_t sheet_xml = 0;
  {
    auto zip = ZipArchive::open(bytes);
    sheet_xml = zip ? zip->read_entry_bytes("xl/worksheets/sheet1.xml").value_or("").size() : 0;
  }
  const long rss_before = peak_rss_kib();
  double best = 1e300;
  std::size_t cells = 0;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto sheets = load_xlsx_sheets(bytes);
    // Stopped before the cells are counted, so only the load is timed; the file's bytes were
    // already in memory.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!sheets) {
      std::fprintf(stderr, "load failed\n");
      return 1;
    }
    // Starts again each round, so the printed count is that of one load. For 50,000 rows the
    // workbook holds 50,001 x 30 = 1,500,030 cells, headings included.
    cells = 0;
    for (std::uint32_t r = 1; r <= (*sheets)[0].cells.last_row() + 1; ++r) cells += (*sheets)[0].cells.row_cells(r - 1).size();
    best = std::min(best, seconds);
  }
  const long rss_peak = peak_rss_kib();
  double python_best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    double s = openpyxl_seconds(path);
    // One failed run drops the whole comparison; the negative value selects the "not run" message
    // below.
    if (s < 0) {
      python_best = -1;
      break;
    }
    python_best = std::min(python_best, s);
  }
  std::printf("workbook: %d rows x %d columns, %zu cells, file %.1f MiB, sheet XML %.1f MiB\n", rows, kColumns, cells,
              bytes.size() / 1048576.0, sheet_xml / 1048576.0);
  std::printf("load_xlsx_sheets: %.3f s (best of %d)\n", best, rounds);
  std::printf("reader peak memory above start: %.1f MiB (%.2fx the sheet XML)\n", (rss_peak - rss_before) / 1024.0,
              (rss_peak - rss_before) * 1024.0 / static_cast<double>(sheet_xml));
  if (python_best < 0) {
    std::printf("openpyxl: not run (no /usr/bin/python3 with openpyxl)\n");
  } else {
    std::printf("openpyxl read-only: %.3f s (best of %d)\n", python_best, rounds);
    // Above 1 means the reader was faster: 6 s against 2 s prints 3.0x.
    std::printf("ratio openpyxl/reader: %.1fx\n", python_best / best);
  }
  return 0;
}

}  // namespace xlsx_read_bench

MIREL_BENCH(xlsx_read,
            "[rows] [rounds]: load_xlsx_sheets on a 50,000-row x 30-column workbook against openpyxl reading it "
            "in the same run (times, ratio, the reader's peak memory against the unpacked sheet XML).",
            xlsx_read_bench::run)

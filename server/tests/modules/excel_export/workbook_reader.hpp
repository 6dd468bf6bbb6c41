#pragma once
// Independent readers of exported workbooks: openpyxl (Debian's
// python3-openpyxl, found at run time) dumps a workbook as JSON, and
// LibreOffice headless converts a sheet to CSV. Tests skip when the tool is
// missing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "test_server.hpp"

namespace mirel::test {

// Every sheet: name, cells (value, type, number format, font colour, bold,
// formula text and cached value), column widths and hidden columns, merged
// ranges, row heights.
inline constexpr const char* kOpenpyxlDump = R"PY(
import json, sys, openpyxl
from openpyxl.utils import get_column_letter
path = sys.argv[1]
wb = openpyxl.load_workbook(path)
cached = openpyxl.load_workbook(path, data_only=True)
out = []
for ws in wb.worksheets:
    cs = cached[ws.title]
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            color = c.font.color.rgb if c.font is not None and c.font.color is not None else None
            cells[c.coordinate] = {"v": c.value if not isinstance(c.value, (bytes,)) else None,
                                   "t": c.data_type, "fmt": c.number_format,
                                   "color": color if isinstance(color, str) else None,
                                   "bold": bool(c.font.b), "size": c.font.sz,
                                   "cached": cs[c.coordinate].value}
    widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
    hidden = [k for k, d in ws.column_dimensions.items() if d.hidden]
    heights = {str(k): d.height for k, d in ws.row_dimensions.items() if d.height is not None}
    out.append({"name": ws.title, "cells": cells, "widths": widths, "hidden": hidden,
                "merged": [str(r) for r in ws.merged_cells.ranges], "heights": heights,
                "max_row": ws.max_row})
print(json.dumps(out, default=str))
)PY";

// A python3 that imports openpyxl: Debian's first.
inline std::optional<std::string> openpyxl_python() {
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    std::string probe = std::string(candidate) + " -c 'import openpyxl' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return std::string(candidate);
  }
  return std::nullopt;
}

// A test that reads workbooks back with openpyxl: skipped without it. A
// derived SetUp calls this one first and returns when the test is skipped.
class OpenpyxlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = openpyxl_python();
    if (!found) GTEST_SKIP() << "no python3 with openpyxl (Debian python3-openpyxl) to read the workbooks back";
    python = *found;
  }
  std::string python;
};

inline std::string run_command(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The openpyxl dump of a workbook file (a JSON list of sheets).
inline TJson read_workbook(const std::string& python, const std::filesystem::path& file) {
  TempDir dir;
  std::filesystem::path script = dir.path / "dump.py";
  std::ofstream(script) << kOpenpyxlDump;
  std::string text = run_command(python + " " + script.string() + " '" + file.string() + "' 2>&1");
  TJson parsed = TJson::parse(text, nullptr, false);
  if (parsed.is_discarded()) ADD_FAILURE() << "openpyxl could not read " << file << ": " << text;
  return parsed;
}

inline std::optional<std::string> soffice_path() {
  for (const char* candidate : {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"}) {
    if (std::filesystem::exists(candidate)) return std::string(candidate);
  }
  return std::nullopt;
}

}  // namespace mirel::test

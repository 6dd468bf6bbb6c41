#pragma once
// Workbook fixtures made at test time by make_workbooks.py with a python
// that has openpyxl (Debian's /usr/bin/python3 first), once per test run;
// and a LibreOffice-saved copy of a fixture. Tests GTEST_SKIP with the
// reason when the tool is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "test_server.hpp"

namespace mirel::test {

// A python that imports openpyxl, or none.
inline std::optional<std::string> openpyxl_python() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    std::string probe = std::string(python) + " -c 'import openpyxl' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return std::string(python);
  }
  return std::nullopt;
}

// The folder of the fixtures, made on first use; none without openpyxl.
inline const std::optional<fs::path>& workbook_fixture_dir() {
  static const std::optional<fs::path> dir = []() -> std::optional<fs::path> {
    auto python = openpyxl_python();
    if (!python) return std::nullopt;
    static TempDir folder;
    std::string script = std::string(MIREL_SOURCE_DIR) + "/server/tests/modules/excel_import/make_workbooks.py";
    std::string command = *python + " " + script + " " + folder.path.string();
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return folder.path;
  }();
  return dir;
}

// The bytes of a fixture (the test skips without openpyxl).
#define WORKBOOK_FIXTURE(name)                                                        \
  ([&]() {                                                                            \
    const auto& dir = ::mirel::test::workbook_fixture_dir();                          \
    return dir ? ::mirel::test::read_file(*dir / (name)) : std::string();             \
  }())
#define REQUIRE_OPENPYXL()                                                            \
  if (!::mirel::test::workbook_fixture_dir())                                         \
  GTEST_SKIP() << "no python3 with openpyxl (Debian: python3-openpyxl) to make the workbooks"

// The fixture saved again by LibreOffice (formulas recalculated, cached
// results written); none when soffice is missing or fails.
inline std::optional<std::string> libreoffice_copy(const std::string& name) {
  const auto& dir = workbook_fixture_dir();
  if (!dir || std::system("command -v soffice >/dev/null 2>&1") != 0) return std::nullopt;
  fs::path out = *dir / "libreoffice";
  fs::path saved = out / name;
  if (!fs::exists(saved)) {
    fs::create_directories(out);
    std::string command = "cd " + out.string() + " && HOME=" + out.string() +
                          " soffice --headless --norestore --calc --convert-to xlsx:\"Calc MS Excel 2007 XML\" --outdir " +
                          out.string() + " " + (*dir / name).string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !fs::exists(saved)) return std::nullopt;
  }
  return read_file(saved);
}

}  // namespace mirel::test

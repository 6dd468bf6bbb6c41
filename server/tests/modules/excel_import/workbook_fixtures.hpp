#pragma once
// Workbook fixtures made at test time by the generator scripts beside this
// file with a python that has openpyxl (Debian's /usr/bin/python3 first),
// once per script and test run; and a LibreOffice-saved copy of a fixture.
// A test skips, with the reason, only when no python has the openpyxl
// module at all or soffice is missing; a generator that fails (openpyxl
// present but broken, an error in the script) fails every test that needs
// its workbooks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <sys/wait.h>

#include "test_server.hpp"

namespace mirel::test {

// A python that has the openpyxl module, or none. Only the module's presence
// is asked, not whether it imports: a broken one must fail the generator.
inline std::optional<std::string> openpyxl_python() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    std::string probe = std::string(python) +
                        " -c 'import importlib.util, sys; sys.exit(importlib.util.find_spec(\"openpyxl\") is None)'"
                        " >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return std::string(python);
  }
  return std::nullopt;
}

// The outcome of one generator script: its folder, or why there is none.
struct GeneratedWorkbooks {
  std::optional<fs::path> dir;  // the workbooks; none without openpyxl or after a failure
  std::string failure;          // set when the generator ran and failed
};

// Runs server/tests/modules/excel_import/<script> once per test run into a
// temporary folder and keeps its outcome.
inline const GeneratedWorkbooks& generated_workbooks(const std::string& script) {
  static std::map<std::string, GeneratedWorkbooks> made;
  static std::map<std::string, TempDir> folders;
  if (auto found = made.find(script); found != made.end()) return found->second;
  GeneratedWorkbooks out;
  if (auto python = openpyxl_python()) {
    const fs::path& folder = folders[script].path;
    std::string command = *python + " " + std::string(MIREL_SOURCE_DIR) + "/server/tests/modules/excel_import/" +
                          script + " " + folder.string();
    if (int status = std::system(command.c_str()); status != 0)
      out.failure = command + " failed" +
                    (WIFEXITED(status) ? " with exit status " + std::to_string(WEXITSTATUS(status)) : std::string());
    else
      out.dir = folder;
  }
  return made.emplace(script, std::move(out)).first->second;
}

// Fails the test when the generator failed; skips it when no python has
// openpyxl.
#define REQUIRE_WORKBOOKS(made)                                                              \
  do {                                                                                        \
    if (!(made).failure.empty()) FAIL() << (made).failure;                                    \
    if (!(made).dir) GTEST_SKIP() << "no python3 with openpyxl (Debian: python3-openpyxl) to make the workbooks"; \
  } while (0)

// The folder of the shared fixtures (make_workbooks.py), made on first use.
inline const std::optional<fs::path>& workbook_fixture_dir() {
  return generated_workbooks("make_workbooks.py").dir;
}

// The bytes of a fixture (empty when there are none: REQUIRE_OPENPYXL has
// ended the test then).
#define WORKBOOK_FIXTURE(name)                                                        \
  ([&]() {                                                                            \
    const auto& dir = ::mirel::test::workbook_fixture_dir();                          \
    return dir ? ::mirel::test::read_file(*dir / (name)) : std::string();             \
  }())
#define REQUIRE_OPENPYXL() REQUIRE_WORKBOOKS(::mirel::test::generated_workbooks("make_workbooks.py"))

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

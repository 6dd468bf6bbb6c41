// The export frame: the job table's age limit, saving without replacing
// another export's file, and, through HTTP, the status routes, the download
// (headers and name refusals), the link's host and app key and the clean-up
// of day-old workbooks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "workbook_export_fixture.hpp"
#include "state_fixture.hpp"
#include "modules/excel_export/export_files.hpp"
#include "modules/excel_export/export_jobs.hpp"
#include "modules/excel_export/sheet_cells.hpp"

namespace mirel::test {
namespace {

using namespace std::chrono_literals;

// One instant is taken at the start and passed to every lookup, so the ages are exact however
// slowly the test runs.
TEST(ExportJobTable, AnswersForAnHourAfterTheRecord) {
  const auto now = std::chrono::steady_clock::now();
  // 3599 seconds is still answered and 3600 is not: a job expires on reaching the hour, not after
  // it.
  const std::string young = record_export_job("http://h/tool/files/a.xlsx", "a.xlsx", now - 3599s);
  const std::string old = record_export_job("http://h/tool/files/b.xlsx", "b.xlsx", now - 3600s);
  auto found = find_export_job(young, now);
  // Must stop the test on failure, since the lines below read through found.
  ASSERT_TRUE(found);
  EXPECT_EQ(found->value("fileName", ""), "a.xlsx");
  EXPECT_EQ(found->value("status", ""), "done");
  EXPECT_FALSE(find_export_job(old, now));
  EXPECT_FALSE(find_export_job("no-such-job", now));
  // An instant not yet past counts as young.
  const std::string ahead = record_export_job("l", "c.xlsx", now + 10s);
  EXPECT_TRUE(find_export_job(ahead, now));
  const std::string id = make_export_job_id();
  // Eight characters follow the first dash, as in 1-deadbeef.
  EXPECT_EQ(id.size(), id.find('-') + 9);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
}

// A workbook with one sheet holding `text` in A1.
ExportWorkbook one_cell_book(const std::filesystem::path& folder, const std::string& text) {
  auto book = ExportWorkbook::create(folder);
  // The function returns a value, and a fatal gtest assertion can only be used where the return
  // type is void, so these checks record the failure and go on.
  EXPECT_TRUE(book);
  auto sheet = book->add_sheet("S");
  EXPECT_TRUE(sheet);
  EXPECT_TRUE(write_json_cell(*sheet, 0, 0, text, nullptr));
  // Dereferencing the holder gives an lvalue, so the workbook has to be moved out explicitly.
  return std::move(*book);
}

// Both saves ask for the same stem and the same millisecond. The second must step on to the next
// free number, 1700000000000 + 1, instead of replacing the first file.
TEST(ExportSave, NamesInTheSameMillisecondNeverShareAFile) {
  TempDir dir;
  Request req;
  req.headers = {{"Host", "shop.local:5328"}};
  auto first = save_workbook_to_files(dir.path, req, one_cell_book(dir.path, "first"), {"Lien-he", 1700000000000});
  auto second = save_workbook_to_files(dir.path, req, one_cell_book(dir.path, "second"), {"Lien-he", 1700000000000});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->file_name, "Lien-he(1700000000000).xlsx");
  EXPECT_EQ(second->file_name, "Lien-he(1700000000001).xlsx");
  // The host and port of the link are taken from the request's Host header.
  EXPECT_EQ(first->link, "http://shop.local:5328/tool/files/Lien-he(1700000000000).xlsx");
  // Only the two workbooks: no temporary is left behind.
  EXPECT_EQ(folder_names(dir.path),
            (std::set<std::string>{"Lien-he(1700000000000).xlsx", "Lien-he(1700000000001).xlsx"}));
  // The two books hold different texts, so equal bytes would mean that one save had written over
  // the other.
  EXPECT_NE(read_file(dir.path / first->file_name), read_file(dir.path / second->file_name));
}

// Under an open umask a saved workbook is its user's only, as backups are.
TEST(ExportSave, AWorkbookIsTheUsersOnly) {
  TempDir dir;
  // A mask of 022 leaves the read bits of group and others open, so the result below can only come
  // from a mode set on purpose. The mask belongs to the whole process; the old one is kept here
  // and put back right after the save.
  const mode_t was = ::umask(022);
  auto saved = save_workbook_to_files(dir.path, Request(), one_cell_book(dir.path, "x"), {"Lien-he", 1});
  ::umask(was);
  // Checked only after the mask is restored, so a failure here cannot leave the later tests under
  // the changed one.
  ASSERT_TRUE(saved) << saved.error().message();
  // Compares the whole permission set, so an execute bit or any group bit fails as well.
  EXPECT_EQ(fs::status(dir.path / saved->file_name).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ExportSave, AnUnwritableFolderIsASaveError) {
  TempDir dir;
  Request req;
  // Creating and filling the book in a folder that does not exist must still succeed, because
  // one_cell_book checks those steps itself; the error is expected only from the save.
  auto book = one_cell_book(dir.path / "missing", "x");
  auto saved = save_workbook_to_files(dir.path / "missing", req, std::move(book), {"X", 1});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().message().starts_with("Không tạo được file Excel: ")) << saved.error().message();
  // An error while filling cells has its own opening words, different from those of a failed save.
  // The library's error code is passed in directly, so no broken workbook is needed.
  auto filled = map_xlsx_error(std::unexpected(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
  ASSERT_FALSE(filled);
  EXPECT_TRUE(filled.error().message().starts_with("Lỗi tạo file Excel: ")) << filled.error().message();
}

// gtest builds a new fixture object for each test, so no test sees the jobs or files of another
// one's shop.
class ExportFrameHttp : public ::testing::Test {
 protected:
  WorkbookShop shop;
};

TEST_F(ExportFrameHttp, StatusOnEveryPathAndItsRefusals) {
  TJson accepted = shop.post("/tool/contact/exportAsync", TJson::object());
  const std::string job = accepted.value("jobId", "");
  // The job was started under contact, yet all five paths answer for it: the id alone finds the
  // job, whichever kind the path names.
  for (const char* kind : {"sellOrder", "cashbook", "contact", "paybook", "product"}) {
    TJson status = shop.get(std::string("/tool/") + kind + "/exportStatus?jobId=" + job);
    EXPECT_EQ(status.value("jobId", ""), job) << kind;
    // Indexing turns an absent key into null, so this accepts a reply without an error as well as
    // one whose error is null.
    EXPECT_EQ(status["error"], nullptr);
  }
  EXPECT_EQ(shop.get("/tool/contact/exportStatus"), refusal("Thiếu jobId"));
  EXPECT_EQ(shop.get("/tool/contact/exportStatus?jobId="), refusal("Thiếu jobId"));
  // The id has the right form but was never recorded. It gets its own error code, unlike an absent
  // or empty jobId, which is refused before any lookup.
  EXPECT_EQ(shop.get("/tool/contact/exportStatus?jobId=1-deadbeef"),
            (TJson{{"error", "JOB_NOT_FOUND"}, {"ms", "Không tìm thấy tiến trình export hoặc kết quả đã hết hạn"}}));
  // These calls go to the server directly and without the shop's token, so even a job id that
  // exists is not answered.
  EXPECT_EQ(shop.server->get("/tool/contact/exportStatus?jobId=" + job), (TJson{{"error", "not auth"}}));
  EXPECT_EQ(shop.server->post("/tool/contact/exportAsync", TJson::object()), (TJson{{"error", "not auth"}}));
}

TEST_F(ExportFrameHttp, LinkHostAppKeyAndDownloadHeaders) {
  // Uses the plain client because the test needs the raw reply and its own choice of headers,
  // which the next request changes.
  auto raw = shop.server->client().Post("/tool/debtGoods/export", shop.server->headers(shop.token()),
                                        R"({"startTime":"2024-01-01","endTime":"2024-01-02"})", "application/json");
  ASSERT_TRUE(raw);
  TJson reply = TJson::parse(raw->body);
  const std::string name = reply.value("fileName", "");
  const std::string link = reply.value("link", "");
  const std::string port = std::to_string(shop.server->port());
  // The app key travels in the link as k, which lets a browser open it without setting a header.
  EXPECT_EQ(link, "http://127.0.0.1:" + port + "/tool/files/" + name + "?k=" + shop.server->key());

  auto headers = shop.server->headers(shop.token());
  // A client that reaches the server under another name must get a link with that name and port,
  // not the server's own address.
  headers.emplace("Host", "kho.example:8080");
  auto hosted = shop.server->client().Post("/tool/debtGoods/export", headers,
                                           R"({"startTime":"2024-01-01","endTime":"2024-01-02"})", "application/json");
  ASSERT_TRUE(hosted);
  EXPECT_TRUE(TJson::parse(hosted->body).value("link", "").starts_with("http://kho.example:8080/tool/files/"));

  // The link alone (no x-app-key header) downloads the file.
  auto got = shop.fetch_link(link);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->get_header_value("Content-Type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  // The name stands unchanged in both forms of the header, the plain one and the UTF-8 one.
  EXPECT_EQ(got->get_header_value("Content-Disposition"),
            "attachment; filename=\"" + name + "\"; filename*=UTF-8''" + name);
  EXPECT_EQ(got->get_header_value("Cache-Control"), "no-store");
  // The download must be byte for byte the file on disk.
  EXPECT_EQ(got->body, read_file(shop.exports_dir() / name));
  auto without_key = shop.server->client().Get("/tool/files/" + name);
  ASSERT_TRUE(without_key);
  // The same file was just served with the key, so this 403 is due to the key alone.
  EXPECT_EQ(without_key->status, 403);
}

TEST_F(ExportFrameHttp, DownloadRefusesNamesOutsideTheRules) {
  // This file really exists, so its 404 below comes from the rule on names (the extension must be
  // lower case) and not from an absent file. The next one shows that parentheses are allowed.
  std::ofstream(shop.exports_dir() / "a.XLSX") << "x";
  std::ofstream(shop.exports_dir() / "ok(1).xlsx") << "x";
  const std::string k = "?k=" + shop.server->key();
  // The percent codes stand for a slash (%2F), a space (%20) and a letter outside ASCII (%C3%A1),
  // so these cases test the name as it is after decoding. missing(1).xlsx has the same form as the
  // accepted name and fails only because there is no such file.
  const std::pair<std::string, int> cases[] = {
      {"ok(1).xlsx", 200},          {"missing(1).xlsx", 404}, {"a.XLSX", 404},        {".hidden.xlsx", 404},
      {"a..b.xlsx", 404},           {"a%2Fb.xlsx", 404},      {"a%20b.xlsx", 404},    {"%C3%A1.xlsx", 404},
      {std::string(201, 'a'), 404}, {"..%2Fmirel.db", 404},   {"mirel.db", 404},
  };
  for (const auto& [name, code] : cases) {
    auto got = shop.server->client().Get("/tool/files/" + name + k);
    ASSERT_TRUE(got) << name;
    EXPECT_EQ(got->status, code) << name;
    if (code == 404) {
      // A refused name and an absent file give the same empty 404, so the reply does not tell
      // which it was.
      EXPECT_EQ(got->body, "") << name;
    }
  }
}

TEST_F(ExportFrameHttp, SavesDeleteOnlyDayOldWorkbooks) {
  namespace fs = std::filesystem;
  const fs::path folder = shop.exports_dir();
  // Writes a file and then moves its time back by age; a negative age puts it in the future. The
  // stream is a temporary and is closed at the end of its statement, so no later write can renew
  // the time set here.
  auto aged = [&](const std::string& name, std::chrono::seconds age) {
    std::ofstream(folder / name) << "old";
    fs::last_write_time(folder / name, fs::file_time_type::clock::now() - age);
  };
  // Each file tests one condition. The first is 86461 seconds old and must go; the second, at
  // 86340, is still within the day. The next two are old enough but have another extension, upper
  // case counting as another.
  aged("stale.xlsx", 86'401s + 60s);
  aged("recent.xlsx", 86'400s - 60s);
  aged("STALE.XLSX", 90'000s);
  aged("backup-1.mbak", 900'000s);
  aged("future.xlsx", -3600s);
  // A folder with .xlsx inside its name, though not at its end, must survive too.
  fs::create_directories(folder / "staging.xlsx.d");
  // An export is what sets off the clean-up. The folder is read straight after the reply, so the
  // old files have to be gone by then.
  TJson accepted = shop.post("/tool/contact/exportAsync", TJson::object());
  ASSERT_EQ(accepted["error"], nullptr);
  std::set<std::string> names = folder_names(folder);
  EXPECT_FALSE(names.contains("stale.xlsx"));
  for (const char* kept : {"recent.xlsx", "STALE.XLSX", "backup-1.mbak", "future.xlsx", "staging.xlsx.d"})
    EXPECT_TRUE(names.contains(kept)) << kept;
}

}  // namespace
}  // namespace mirel::test

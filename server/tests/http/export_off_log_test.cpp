// An export's rows are read off the write-ahead log: while an export reads
// (held here once its moment is fixed, as the year's sales export reads for
// a minute on a large shop), sales go on and the log starts over within its
// bound, and the workbook still shows the export's one moment: a contact
// made before it is in it, one made while it read is not, although the
// checkpoints wrote the pages of both into the database file meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "../backup/backup_tools.hpp"
#include "sale_create_fixture.hpp"
#include "store/open.hpp"

namespace mirel::test {
namespace {

using namespace std::chrono_literals;

// The server's environment, set before it starts: a log bound of 1 MiB, and
// every read on a snapshot held while the file the variable names exists.
struct HeldReadsEnv {
  TempDir holds;
  fs::path hold = holds.path / "read-hold";
  HeldReadsEnv() {
    ::setenv("MIREL_TEST_LOG_RESTART_MIB", "1", 1);
    ::setenv("MIREL_TEST_SNAPSHOT_READ_HOLD", hold.c_str(), 1);
  }
  ~HeldReadsEnv() {
    ::unsetenv("MIREL_TEST_LOG_RESTART_MIB");
    ::unsetenv("MIREL_TEST_SNAPSHOT_READ_HOLD");
  }
};
struct HeldReadsShop : HeldReadsEnv, CreateShop {};

std::uintmax_t export_size_or_zero(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// How often `text` appears in the workbook's parts (a zip of XML files).
int times_in_workbook(const fs::path& book, const std::string& text) {
  std::string out;
  const int rc = run_command("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                             "print(sum(z.read(n).decode('utf-8').count(sys.argv[2]) for n in z.namelist()))\" '" +
                                 book.string() + "' '" + text + "'",
                             &out);
  return rc == 0 ? std::atoi(out.c_str()) : -1;
}

TEST(ExportOffLog, TheLogStartsOverWhileAnExportReadsAndTheWorkbookKeepsItsMoment) {
  HeldReadsShop shop;
  const fs::path log = path_with_suffix(shop.server->db_path(), "-wal");
  const std::string product_id = shop.product("Bánh", 100000, 1000);
  const std::string before = shop.create_contact({{"fullName", "Khach Truoc"}, {"phone", "0912345678"}});
  write_bytes(shop.hold, "");
  TJson accepted;
  std::thread exporting([&] { accepted = shop.server->post("/tool/contact/exportAsync", TJson::object(), shop.token()); });
  const fs::path reached = path_with_suffix(shop.hold, ".held");
  for (int i = 0; i < 3000 && !fs::exists(reached); ++i) std::this_thread::sleep_for(10ms);
  const bool reading = fs::exists(reached);
  std::uintmax_t largest = 0;
  if (reading) (void)shop.create_contact({{"fullName", "Khach Sau"}, {"phone", "0987654321"}});
  for (int i = 0; reading && i < 150; ++i) {
    shop.created(shop.sale(before, {CreateShop::line(product_id, 1, 5000)}));
    largest = std::max(largest, export_size_or_zero(log));
  }
  fs::remove(shop.hold);
  exporting.join();
  ASSERT_TRUE(reading) << "the export never began its read";
  // 150 sales without a restart fill the log to some 55 MB (the backups'
  // test of the same bound); with its restarts it stays within a few times
  // 1 MiB, and under 24 MiB even when a loaded machine makes some fail.
  EXPECT_LT(largest, std::uintmax_t(24) << 20) << "the log never started over while the export read";

  ASSERT_EQ(accepted.value("error", TJson("?")), nullptr) << accepted.dump();
  const TJson status =
      shop.server->get("/tool/contact/exportStatus?jobId=" + accepted.value("jobId", "?"), shop.token());
  ASSERT_EQ(status.value("status", ""), "done") << status.dump();
  const std::string link = status.value("link", "");
  auto got = shop.server->client().Get(link.substr(link.find("/tool/files/")));
  ASSERT_TRUE(got);
  ASSERT_EQ(got->status, 200);
  write_bytes(shop.dir.path / "contacts.xlsx", got->body);
  EXPECT_EQ(times_in_workbook(shop.dir.path / "contacts.xlsx", "Khach Truoc"), 1);
  EXPECT_EQ(times_in_workbook(shop.dir.path / "contacts.xlsx", "Khach Sau"), 0) << "a contact made after the export's moment";
}

}  // namespace
}  // namespace mirel::test

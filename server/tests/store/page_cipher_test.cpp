// The pages' cipher kept per thread: on the library build the server ships
// with it is in place, and the file it writes is SQLCipher's own, page for
// page: the sqlcipher shell (the library's own cipher, another process)
// reads what the server wrote, in the database file and in the log, and the
// server reads what the shell wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>

#include "../backup/backup_tools.hpp"
#include "store/open.hpp"
#include "store/page_cipher.hpp"
#include "test_server.hpp"

namespace mirel::test {
namespace {

// What a reader sees of the rows: their count, bytes and a digest of them.
constexpr const char* kDigestSql =
    "SELECT count(*) || ' ' || sum(length(body)) || ' ' || "
    "sum(unicode(substr(hex(body), 1 + (id * 37) % 5000, 1)) * id) FROM page_case";

std::string shell(const std::filesystem::path& db, const std::string& key, const std::string& sql) {
  const std::string cmd = "sqlcipher -batch -noheader '" + db.string() + "' \"PRAGMA key = \\\"x'" + key +
                          "'\\\"; " + sql + "\" 2>&1";
  std::string out;
  run_command(cmd, &out);
  // The key's pragma answers "ok" first.
  return out.starts_with("ok\n") ? out.substr(3) : "the key was not taken: " + out;
}

std::string digest_of(DbConn& conn) {
  auto text = conn.query_text(kDigestSql);
  return text && *text ? **text : std::string("no digest");
}

TEST(PageCipher, TheServersPagesAndTheLibrarysReadTheSame) {
  TempDir dir;
  const std::string key = random_hex_key();
  auto conn = open_encrypted(dir.path / "ours.db", key);
  ASSERT_TRUE(conn) << conn.error().text();
  auto version = conn->query_text("PRAGMA cipher_version");
  ASSERT_TRUE(version && *version);
  EXPECT_TRUE(install_page_cipher(**version)) << "the library build is " << **version;
  const PageCipherService service = page_cipher_service();
  EXPECT_TRUE(service.ours);
  EXPECT_EQ(service.why, "");
  EXPECT_EQ(service.version, **version);

  // Written by the server: 600 pages in the file, then 300 more rows
  // written from another thread (its own contexts) left in the log.
  ASSERT_TRUE(conn->exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                         "CREATE TABLE page_case(id INTEGER PRIMARY KEY, body BLOB); "
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                         "INSERT INTO page_case(body) SELECT randomblob(3000) FROM n; PRAGMA wal_checkpoint(TRUNCATE)"));
  std::thread writer([&] {
    ASSERT_TRUE(conn->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                           "INSERT INTO page_case(body) SELECT randomblob(3000) FROM n"));
  });
  writer.join();
  const std::string ours = digest_of(*conn);
  EXPECT_EQ(ours.substr(0, 12), "900 2700000 ");
  EXPECT_EQ(shell(dir.path / "ours.db", key, kDigestSql), ours + "\n");

  // Written by the library's cipher, log and all, read by the server.
  const std::string theirs = shell(dir.path / "theirs.db", key,
                                   "PRAGMA journal_mode=WAL; CREATE TABLE page_case(id INTEGER PRIMARY KEY, body "
                                   "BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                   "500) INSERT INTO page_case(body) SELECT randomblob(3000) FROM n; " +
                                       std::string(kDigestSql));
  ASSERT_EQ(theirs.substr(0, 4), "wal\n") << theirs;
  auto read = open_encrypted(dir.path / "theirs.db", key);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(digest_of(*read) + "\n", theirs.substr(4));

  // A wrong key is still refused: every page's code is checked.
  auto wrong = open_encrypted(dir.path / "ours.db", random_hex_key());
  EXPECT_FALSE(wrong && wrong->query_text(kDigestSql));
}

// The library's provider calls are looked up at run time: the program
// links none of them, so a library without them still loads.
TEST(PageCipher, TheProgramLinksNoPrivateCallOfTheLibrary) {
  std::string undefined;
  ASSERT_EQ(run_command("nm -D --undefined-only /proc/" + std::to_string(::getpid()) + "/exe 2>&1", &undefined), 0)
      << undefined;
  EXPECT_NE(undefined.find("sqlite3_open_v2"), std::string::npos) << "the library's public calls are linked";
  EXPECT_EQ(undefined.find("sqlcipher_"), std::string::npos) << undefined;
}

}  // namespace
}  // namespace mirel::test

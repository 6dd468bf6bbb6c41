// The slow-statement diagnostic (MIREL_SLOW_SQL_MS): statements as written,
// never the values bound to them.
#include <gtest/gtest.h>

#include "shop_fixture.hpp"
#include "test_server.hpp"

namespace mirel::test {
namespace {

TEST(SlowStatementLog, NamesStatementsWithoutTheKeyOrTheShopsData) {
  TempDir dir;
  ServerOptions o;
  o.env["MIREL_SLOW_SQL_MS"] = "0";  // every statement
  TestServer server(dir.path, o);
  ASSERT_TRUE(server.wait_ready()) << server.err();
  TJson made = server.post("/local/setup", {{"shopName", "Tiệm Bí Mật"}, {"pin", "1234"}});
  ASSERT_EQ(made["error"], nullptr) << made.dump();
  // A backup's copy attaches its file with the database key bound.
  TJson backup = server.post("/local/backup", TJson::object(), made["token"]);
  ASSERT_EQ(backup["error"], nullptr) << backup.dump();
  const std::string err = server.err(), key = server_db_key(server);
  ASSERT_FALSE(key.empty());
  EXPECT_NE(err.find("[SQL "), std::string::npos) << "the diagnostic wrote nothing";
  EXPECT_NE(err.find("AS mirel_snapshot KEY ?2"), std::string::npos) << "the copy's attach is not among them";
  EXPECT_EQ(err.find(key), std::string::npos) << "the database key on standard error";
  EXPECT_EQ(err.find("Tiệm Bí Mật"), std::string::npos) << "the shop's data on standard error";
}

}  // namespace
}  // namespace mirel::test

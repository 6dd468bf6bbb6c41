// Opening the store: key handling, conversion of a plain database and the
// refusals that put the server in its error mode.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "store/kv.hpp"
#include "lib/startup.hpp"
#include "store/open.hpp"
#include "../modules/product/product_fixture.hpp"
#include "ordinary_user.hpp"
#include "shop_fixture.hpp"
#include "test_server.hpp"

using namespace mirel;
using mirel::test::read_file;
using mirel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Each test gets a temporary folder holding both the data and the configuration folder, so a key
// made by one test is not found by another. The helpers write plain databases and key files around
// store_open, to set up states that a first start does not produce.
class StoreOpen : public ::testing::Test {
 protected:
  // Runs before each test body. The data folder must be there early, because credential_file()
  // calls fs::canonical on it, which throws for a missing path.
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1);
    fs::create_directories(dir.path / "data");
  }
  fs::path db() const { return dir.path / "data" / "mirel.db"; }
  fs::path credential_dir() const {
    return dir.path / "config" / "vn.mirel.offline" / "credentials" / "mirel-offline-db";
  }
  // The key's file is named by the SHA-256 of the database's full path, so a key belongs to one
  // place on disk. Only the folder goes through fs::canonical, since the database file may not
  // exist yet.
  fs::path credential_file() const {
    return credential_dir() / sha256_hex((fs::canonical(dir.path / "data") / "mirel.db").string());
  }
  // Writes the secret without a line end, as the stored text must be the key alone; a key already
  // there is replaced.
  void write_credential(const std::string& secret) const {
    fs::create_directories(credential_dir());
    std::ofstream(credential_file()) << secret;
  }
  // A plain database with a table of data and, optionally, a schema version.
  void make_plain_db(std::optional<std::string> version) const {
    auto conn = DbConn::open(db());
    ASSERT_TRUE(conn);
    ASSERT_TRUE(
        conn->exec("CREATE TABLE Notes (id TEXT PRIMARY KEY, body TEXT);"
                   "INSERT INTO Notes VALUES ('a', 'giữ nguyên');"));
    // Without a version there is no LocalKV table at all, not merely a missing row, and store_open
    // has to accept such a database.
    if (version) {
      ASSERT_TRUE(conn->exec("CREATE TABLE LocalKV (key TEXT PRIMARY KEY, value TEXT)"));
      ASSERT_TRUE(kv_set(*conn, "schemaVersion", *version));
    }
  }
  // Gives the refusal's text. A store that opens by mistake is reported here and gives an empty
  // string, so the caller's comparison fails as well.
  std::string open_error() {
    auto r = store_open(db());
    EXPECT_FALSE(r);
    return r ? std::string() : r.error();
  }
  TempDir dir;
};

// The explicit length of 16 keeps the NUL that ends SQLite's file header; built from the bare
// literal, the string would have 15 characters and equal no 16-byte prefix. A shorter file counts
// as not plain.
bool is_plain(const fs::path& p) { return read_file(p).substr(0, 16) == std::string("SQLite format 3\0", 16); }

}  // namespace

TEST_F(StoreOpen, FirstRunMakesKeyEncryptedDatabaseAndFolders) {
  auto state = store_open(db());
  ASSERT_TRUE(state) << state.error();
  // The key file holds 64 characters and nothing else, and the opened state carries the same text.
  EXPECT_EQ(read_file(credential_file()).size(), 64u);
  EXPECT_EQ((*state)->db_key.value(), read_file(credential_file()));
  EXPECT_TRUE(fs::is_directory(dir.path / "data" / "mirel-images"));
  EXPECT_TRUE(fs::is_directory(dir.path / "data" / "mirel-exports"));
  EXPECT_FALSE(is_plain(db()));
  auto v = read_schema_version((*state)->db);
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, 1);
}

// No key is stored here, yet the start succeeds: a file of zero bytes must not be taken for an
// encrypted database whose key is lost.
TEST_F(StoreOpen, EmptyFileIsTreatedAsNew) {
  std::ofstream(db()).close();
  auto state = store_open(db());
  ASSERT_TRUE(state) << state.error();
}

TEST_F(StoreOpen, PlainDatabaseIsConvertedWithItsData) {
  make_plain_db(std::nullopt);
  {
    // The state lives only inside these braces, so the file checks below and the second opening
    // meet a database that this test no longer holds open.
    auto state = store_open(db());
    ASSERT_TRUE(state) << state.error();
    auto body = (*state)->db.query_text("SELECT body FROM Notes WHERE id = 'a'");
    ASSERT_TRUE(body);
    // The first star takes the query's result, the second the optional value in it.
    EXPECT_EQ(**body, "giữ nguyên");
  }
  EXPECT_FALSE(is_plain(db()));
  // A finished conversion leaves neither the plain copy under its recovery name nor a half-made
  // encrypted file.
  EXPECT_FALSE(fs::exists(path_with_suffix(db(), ".encryption-recovery")));
  for (auto& e : fs::directory_iterator(dir.path / "data"))
    EXPECT_EQ(e.path().filename().string().find(".encrypting-"), std::string::npos);
  // It opens again with the stored key.
  ASSERT_TRUE(store_open(db()));
}

TEST_F(StoreOpen, MissingDatabaseWithRecoveryFileIsConvertedAgain) {
  make_plain_db(std::nullopt);
  // Now the only copy of the data has the recovery name and nothing is at mirel.db. Starting an
  // empty store here would lose sight of the data; the query on Notes shows it was brought back,
  // as a new store has no such table.
  fs::rename(db(), path_with_suffix(db(), ".encryption-recovery"));
  auto state = store_open(db());
  ASSERT_TRUE(state) << state.error();
  EXPECT_FALSE(fs::exists(path_with_suffix(db(), ".encryption-recovery")));
  EXPECT_TRUE((*state)->db.query_text("SELECT body FROM Notes"));
}

// The cases share one folder, so each removes the files that would change the next one's outcome.
// The key made in the first case stays until the last loop overwrites it.
TEST_F(StoreOpen, Refusals) {
  const std::string newer =
      "Dữ liệu này được tạo bởi bản Quokla mới hơn. Vui lòng cài bản mới nhất để tiếp tục sử dụng.";
  {
    SCOPED_TRACE("plain database of a newer version stays plain");
    // Version 2 is one above the 1 that a first run writes. The refusal has to come before the
    // conversion, which would otherwise replace the plain file.
    make_plain_db("2");
    EXPECT_EQ(open_error(), newer);
    EXPECT_TRUE(is_plain(db()));
    EXPECT_FALSE(fs::exists(path_with_suffix(db(), ".encryption-recovery")));
    EXPECT_TRUE(fs::exists(credential_file()));  // the key made for it stays
    fs::remove(db());
  }
  {
    SCOPED_TRACE("plain database beside a recovery file");
    make_plain_db(std::nullopt);
    // With both files present either could hold the wanted data, so the store refuses and leaves
    // the plain file unconverted.
    std::ofstream(path_with_suffix(db(), ".encryption-recovery")) << "x";
    EXPECT_EQ(open_error(), "Còn file phục hồi mã hóa từ lần trước. Giữ nguyên các file và liên hệ hỗ trợ.");
    EXPECT_TRUE(is_plain(db()));
    fs::remove(path_with_suffix(db(), ".encryption-recovery"));
    fs::remove(db());
  }
  // The first key is one character short; the second has the right length but ends in a letter
  // that is no hex digit. No database is left at this point, so the stored key is checked even
  // when there is nothing to open.
  for (std::string bad : {std::string(63, 'a'), std::string(63, 'a') + "g"}) {
    SCOPED_TRACE("invalid stored key " + bad);
    write_credential(bad);
    EXPECT_EQ(open_error(), "Khóa mã hóa trong kho khóa không hợp lệ. Không thay đổi dữ liệu hiện tại.");
  }
}

TEST_F(StoreOpen, EncryptedDatabaseWithoutOrWithWrongKey) {
  ASSERT_TRUE(store_open(db()));
  // The whole file is kept for comparison, to show that the refusal writes nothing to it.
  auto before = read_file(db());
  fs::remove(credential_file());
  EXPECT_EQ(open_error(),
            "Không tìm thấy khóa để mở dữ liệu trên máy này. Cần khôi phục từ bản sao lưu có mật khẩu; không xóa file "
            "dữ liệu hiện tại.");
  EXPECT_EQ(read_file(db()), before);
  // This key has a valid form, so it passes the check of the stored text and fails only when
  // SQLite reads the file; hence SQLite's own message.
  write_credential(std::string(64, 'b'));
  EXPECT_EQ(open_error(), "file is not a database");
}

TEST_F(StoreOpen, NewerEncryptedDatabaseIsRefused) {
  {
    auto state = store_open(db());
    ASSERT_TRUE(state);
    // The version goes in through the opened, encrypted store, which closes at the brace before
    // the next opening reads it.
    ASSERT_TRUE(kv_set((*state)->db, "schemaVersion", "2"));
  }
  EXPECT_EQ(open_error(),
            "Dữ liệu này được tạo bởi bản Quokla mới hơn. Vui lòng cài bản mới nhất để tiếp tục sử dụng.");
}

TEST_F(StoreOpen, UnreadableCredentialStoreIsAccessRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  write_credential(std::string(64, 'c'));
  // A key that exists but cannot be read must not pass for a missing one: with no database here,
  // that would be a first run, which makes a new key.
  fs::permissions(credential_file(), fs::perms::none);
  EXPECT_EQ(open_error(), "Kho khóa hệ điều hành đang bị khóa hoặc không cho phép truy cập. Hãy mở khóa rồi thử lại.");
}

// Makes the server's process an ordinary user (nobody, when the tests run
// as root) whose locked memory is limited to 64 KiB, so that memory
// security's locks soon fail. Leaves `cannot_file` behind when this machine
// cannot do that.
std::function<bool()> run_as_limited_user(const fs::path& root, const fs::path& cannot_file) {
  // The captures are copies, since the function is called after run_as_limited_user has returned.
  return [root, cannot_file] {
    auto cannot = [&] {
      std::ofstream(cannot_file) << "x";
      return false;
    };
    // The hard limit is lowered with the soft one, so the ordinary user cannot raise it again. The
    // user is changed as well because a privileged process is not bound by this limit.
    const rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_MEMLOCK, &limit) != 0) return cannot();
    if (!mirel::test::become_ordinary_user(root)) return cannot();
    static char probe[1 << 20];
    // The probe is 1 MiB, sixteen times the limit, so locking it must fail. If it succeeds the
    // limit has no effect, and a quiet log would prove nothing.
    if (::mlock(probe, sizeof probe) == 0) return cannot();
    return true;
  };
}

// The cipher's diagnostics would write a line to standard error (the
// server's log) for every lock that fails: the start-up's schema sync, the
// shop's set-up and a group of 150 units are large transactions.
TEST(StoreQuiet, FailedMemoryLocksWriteNothingToStandardError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer mlock does nothing and always succeeds, so no memory lock can fail";
#endif
  TempDir dir;
  if (::geteuid() == 0 && (!mirel::test::others_can_reach(MIREL_SERVER_BIN) ||
                           !mirel::test::others_can_reach(dir.path / "server")))
    GTEST_SKIP() << "an ordinary user cannot reach the server program or a temporary folder here";
  // In the folder the server's user owns: the last checks run as that user.
  const fs::path cannot_file = dir.path / "server" / "cannot-limit";
  mirel::test::ServerOptions options;
  options.prepare_process = run_as_limited_user(dir.path / "server", cannot_file);
  fs::create_directories(dir.path / "server");
  mirel::test::TestServer server(dir.path / "server", std::move(options));
  const testing::AssertionResult ready = server.wait_ready();
  // Looked at before `ready` is asserted: a preparation that failed also keeps the server from
  // getting ready, and that is a reason to skip, not a failure.
  if (fs::exists(cannot_file))
    GTEST_SKIP() << "this process cannot run the server as an ordinary user with limited locked memory";
  ASSERT_TRUE(ready) << server.err();
  const mirel::test::ShopSession session = mirel::test::setup_shop(server);
  Json group = mirel::test::make_group("Nhóm lớn", {});
  // 15 classifies of 10 units each make the 150 units, sent in one request.
  for (int c = 0; c < 15; ++c) {
    std::vector<Json> units;
    for (int u = 0; u < 10; ++u) units.push_back(mirel::test::make_unit(u, "u" + std::to_string(u), u + 1));
    group["productClassifies"].push_back(
        mirel::test::make_classify({{{"key", "n"}, {"value", std::to_string(c)}}}, units));
  }
  const auto created = server.post("/product/createGroup", mirel::test::TJson::parse(group.dump()), session.token);
  // The default "?" makes a reply without an `error` field fail, instead of passing for null.
  EXPECT_EQ(created.value("error", mirel::test::TJson("?")), nullptr) << created.dump();
  const std::string written = server.err();
  EXPECT_EQ(written, "") << written.size() << " bytes, starting: " << written.substr(0, 300);
}

TEST(StoreHelpers, RawKeyLiteralAndRandomKey) {
  std::string upper(64, 'A');
  // Upper-case digits are accepted and kept as given, wrapped as SQL's x'...' literal.
  EXPECT_EQ(format_raw_key_literal(upper).value(), "x'" + upper + "'");
  EXPECT_EQ(format_raw_key_literal(std::string(65, 'a')).error(), "Khóa mã hóa dữ liệu không hợp lệ");
  EXPECT_FALSE(format_raw_key_literal(std::string(63, 'a') + "z"));
  auto k = random_hex_key();
  EXPECT_EQ(k.size(), 64u);
  EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(k, random_hex_key());
  EXPECT_EQ(path_with_suffix("/a/mirel.db", ".lock"), fs::path("/a/mirel.db.lock"));
}

TEST(LocalKv, GetSetAndSchemaVersionReading) {
  auto conn = DbConn::open(":memory:");
  ASSERT_TRUE(conn);
  // With no LocalKV table the reading succeeds and holds no version; it is not an error.
  auto none = read_schema_version(*conn);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  ASSERT_TRUE(conn->exec("CREATE TABLE LocalKV (key TEXT PRIMARY KEY, value TEXT)"));
  EXPECT_FALSE(kv_get(*conn, "x").value());
  ASSERT_TRUE(kv_set(*conn, "x", "1"));
  // The second write replaces the first, and an empty text remains a value, distinct from a
  // missing key.
  ASSERT_TRUE(kv_set(*conn, "x", ""));
  EXPECT_EQ(kv_get(*conn, "x").value(), std::optional<std::string>(""));
  EXPECT_EQ(conn->query_int("SELECT count(*) FROM LocalKV WHERE key = 'x'").value(), 1);

  struct Case {
    std::string text;
    std::optional<std::int64_t> version;
  };
  // A version is an optional sign and digits, with nothing around them. The last text has 25
  // digits, more than the 19 a 64-bit integer can hold. Such texts give no version, while the
  // reading itself still succeeds.
  for (const auto& c : std::vector<Case>{{"1", 1},
                                         {"+1", 1},
                                         {"-3", -3},
                                         {"1.0", {}},
                                         {" 1", {}},
                                         {"1 ", {}},
                                         {"", {}},
                                         {"+", {}},
                                         {"1234567890123456789012345", {}}}) {
    ASSERT_TRUE(kv_set(*conn, "schemaVersion", c.text));
    auto v = read_schema_version(*conn);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(*v, c.version) << "'" << c.text << "'";
  }
  ASSERT_TRUE(conn->exec("INSERT INTO LocalKV VALUES ('nul', NULL)"));
  // A NULL value is an error, unlike a missing key, which gives a successful, empty result.
  EXPECT_FALSE(kv_get(*conn, "nul"));
}

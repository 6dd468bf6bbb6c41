#include "store/open.hpp"

#include "store/page_caches.hpp"
#include "store/page_cipher.hpp"
#include "store/wiping_allocator.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace mirel {
namespace fs = std::filesystem;

bool is_hex64(std::string_view key) {
  if (key.size() != 64) return false;
  for (char c : key)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

namespace {
std::string hex_of(const unsigned char* bytes, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) fatal("no random source");
  std::string out = hex_of(buf.data(), buf.size());
  OPENSSL_cleanse(buf.data(), buf.size());
  return out;
}

namespace {
Status set_pragma(DbConn& conn, std::string_view name, std::string_view value) {
  std::string quoted = "'";
  for (char c : value) {
    if (c == '\'') quoted.push_back('\'');
    quoted.push_back(c);
  }
  quoted.push_back('\'');
  std::string sql = "PRAGMA " + std::string(name) + "=" + quoted;
  auto r = conn.exec(sql);
  OPENSSL_cleanse(sql.data(), sql.size());
  OPENSSL_cleanse(quoted.data(), quoted.size());
  return r;
}

}  // namespace

std::string db_text(const ApiError& e) { return e.kind() == ApiError::Kind::Db ? e.db_error().message : e.text(); }

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

std::string random_hex_key() { return random_hex(32); }

std::string sha256_hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  return hex_of(md, len);
}

std::expected<std::string, std::string> format_raw_key_literal(const std::string& key) {
  if (!is_hex64(key)) return std::unexpected(std::string("Khóa mã hóa dữ liệu không hợp lệ"));
  return "x'" + key + "'";
}

std::expected<bool, std::string> is_plain_sqlite_file(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::unexpected(std::string(std::strerror(errno)));
  char buf[16];
  std::size_t n = std::fread(buf, 1, sizeof buf, f);
  bool err = std::ferror(f) != 0;
  std::fclose(f);
  if (err) return std::unexpected(std::string("read error"));
  static const char header[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  return n == 16 && std::memcmp(buf, header, 16) == 0;
}

fs::path path_with_suffix(const fs::path& path, std::string_view suffix) {
  fs::path out = path;
  out += std::string(suffix);
  return out;
}

namespace {

// Diagnostics for benchmarks: with MIREL_SLOW_SQL_MS set to a whole number,
// every statement of a connection this file opens that runs longer than that
// many milliseconds is written to standard error, as written, without its
// bound values (a copy's ATTACH binds the database key; rows hold the shop's
// customers). Read once; without the variable no callback is registered and
// nothing is paid.
int slow_statement_threshold_ms() {
  static const int threshold = [] {
    const char* text = std::getenv("MIREL_SLOW_SQL_MS");
    if (text == nullptr || *text == '\0') return -1;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value >= 0 && value < 1'000'000) ? static_cast<int>(value) : -1;
  }();
  return threshold;
}

int log_slow_statement(unsigned type, void*, void* statement, void* elapsed) {
  if (type != SQLITE_TRACE_PROFILE) return 0;
  const auto ns = *static_cast<const sqlite3_int64*>(elapsed);
  if (ns < static_cast<sqlite3_int64>(slow_statement_threshold_ms()) * 1'000'000) return 0;
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  std::fprintf(stderr, "[SQL %.1f ms] %s\n", static_cast<double>(ns) / 1e6, sql != nullptr ? sql : "?");
  return 0;
}

}  // namespace

Result<DbConn> open_encrypted(const fs::path& path, const std::optional<std::string>& key) {
  auto conn = DbConn::open(path);
  if (!conn) return conn;
  if (key) {
    auto version = conn->query_text("PRAGMA cipher_version");
    if (!version) return fail(version.error());
    if (!*version) return fail(ApiError::db(DbError{SQLITE_ERROR, "PRAGMA cipher_version returned no row"}));
    if ((*version)->empty()) return fail(ApiError::db(DbError{SQLITE_ERROR, "Bản ứng dụng không có SQLCipher"}));
    install_page_cipher(**version);
    auto literal = format_raw_key_literal(*key);
    if (!literal) return fail(ApiError::db(DbError{SQLITE_ERROR, literal.error()}));
    auto keyed = set_pragma(*conn, "key", *literal);
    OPENSSL_cleanse(literal->data(), literal->size());
    if (!keyed) return fail(keyed.error());
    // The library's own diagnostics would reach standard error (the server's
    // log) on a wrong key and on every memory lock refused by the locked-memory
    // limit; failures are reported through the error value instead. Set after
    // the key, which resets the level.
    (void)conn->exec("PRAGMA cipher_log_level = NONE");
    // Freed memory is wiped by our allocator when it is in place (see
    // store/wiping_allocator.hpp); otherwise by the library's own memory
    // security, which also locks each block.
    if (auto r = set_pragma(*conn, "cipher_memory_security", wiping_allocator_installed() ? "OFF" : "ON"); !r)
      return fail(r.error());
  }
  if (auto r = set_pragma(*conn, "temp_store", "MEMORY"); !r) return fail(r.error());
  auto count = conn->query_int("SELECT count(*) FROM sqlite_master");
  if (!count) return fail(count.error());
  // A large page cache: every page that leaves the cache is decrypted again.
  (void)conn->exec("PRAGMA cache_size=-" + std::to_string(kLiveConnectionCacheKib));
  (void)conn->exec("PRAGMA journal_size_limit=" + std::to_string(kLogSizeLimitBytes));
  if (slow_statement_threshold_ms() >= 0)
    sqlite3_trace_v2(conn->raw(), SQLITE_TRACE_PROFILE, &log_slow_statement, nullptr);
  return conn;
}

}  // namespace mirel

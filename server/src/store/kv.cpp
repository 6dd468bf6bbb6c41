/*
 * Reads and writes text values in the LocalKV table, each call preparing its own statement on the
 * caller's connection. Database errors are passed on, while a missing key is an empty optional.
 * read_schema_version builds on kv_get and also gives none for a text that is no number.
 */
#include "store/kv.hpp"

#include <charconv>

namespace mirel {

Result<std::optional<std::string>> kv_get(DbConn& conn, std::string_view key) {
  auto st = conn.prepare("SELECT value FROM LocalKV WHERE key = ?");
  if (!st) return fail(st.error());
  st->bind(1, key);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<std::string>();
  // A null or a number stored under the key is an error, so that it is not mistaken for a missing
  // key.
  if (st->column_type(0) != SQLITE_TEXT)
    return fail(ApiError::db(DbError{SQLITE_MISMATCH, "LocalKV value of '" + std::string(key) + "' is not text"}));
  return std::optional<std::string>(st->text(0));
}

Status kv_set(DbConn& conn, std::string_view key, std::string_view value) {
  auto st = conn.prepare("INSERT INTO LocalKV (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2");
  if (!st) return fail(st.error());
  st->bind(1, key).bind(2, value);
  return st->run();
}

Status kv_delete(DbConn& conn, std::string_view key) {
  auto st = conn.prepare("DELETE FROM LocalKV WHERE key = ?1");
  if (!st) return fail(st.error());
  st->bind(1, key);
  return st->run();
}

Result<std::optional<std::int64_t>> read_schema_version(DbConn& conn) {
  // Without this check a database that has no LocalKV table would fail at the prepare in kv_get.
  auto exists = conn.query_int("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'LocalKV'");
  if (!exists) return fail(exists.error());
  if (!*exists) return std::optional<std::int64_t>();
  auto text = kv_get(conn, "schemaVersion");
  if (!text) return fail(text.error());
  if (!*text) return std::optional<std::int64_t>();
  std::string_view s = **text;
  std::string_view digits = s;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::optional<std::int64_t>();
  for (char c : digits)
    if (c < '0' || c > '9') return std::optional<std::int64_t>();
  std::int64_t value = 0;
  // from_chars takes a leading '-' but no '+', so only the '+' is cut. The digit check above
  // refuses "+-5", which would otherwise parse as -5.
  std::string_view parse = s.front() == '+' ? s.substr(1) : s;
  auto [p, ec] = std::from_chars(parse.data(), parse.data() + parse.size(), value);
  if (ec != std::errc() || p != parse.data() + parse.size()) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(value);
}

}  // namespace mirel

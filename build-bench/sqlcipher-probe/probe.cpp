/*
 * Prints the linked SQLCipher's version using an in-memory database; exit status 2, 3 or 4 marks a
 * failed open, prepare or step.
 */
#include <sqlcipher/sqlite3.h>
#include <cstdio>
int main() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 2;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &st, nullptr) != SQLITE_OK) return 3;
  if (sqlite3_step(st) != SQLITE_ROW) return 4;
  std::printf("%s", reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return 0;
}

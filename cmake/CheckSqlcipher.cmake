# The store needs SQLCipher 4.x (VACUUM INTO, cipher_memory_security, raw keys).
# Ask the library itself which cipher version it is, at configure time.
set(_probe_dir ${CMAKE_BINARY_DIR}/sqlcipher-probe)
file(WRITE ${_probe_dir}/probe.cpp [=[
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
]=])
try_run(_run_result _compile_result
  ${_probe_dir}/build ${_probe_dir}/probe.cpp
  CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${SQLCIPHER_INCLUDE_DIRS}"
  LINK_LIBRARIES ${SQLCIPHER_LINK_LIBRARIES}
  RUN_OUTPUT_VARIABLE _cipher_version)
if(NOT _compile_result OR NOT _run_result EQUAL 0)
  message(FATAL_ERROR "Could not query SQLCipher's cipher_version")
endif()
if(NOT _cipher_version MATCHES "^4\\.")
  message(FATAL_ERROR "SQLCipher 4.x is required, found '${_cipher_version}' (install libsqlcipher-dev from the backports suite)")
endif()
message(STATUS "SQLCipher cipher_version: ${_cipher_version}")

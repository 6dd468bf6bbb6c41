#include "store/log_file.hpp"

#include <cstdlib>
#include <cstring>

namespace mirel {
namespace {

// The header of a frame of the log (SQLite's WAL_FRAME_HDRSIZE).
constexpr int kLogFrameHeaderBytes = 24;

// Ours in front, SQLite's own file right behind it (log_real_of); set at
// the open. `joined` is the buffer of step 2, grown to the largest frame
// met and freed at the close: it holds the frames as they go to the file,
// their pages enciphered.
struct LogFile {
  sqlite3_file base;
  unsigned char held[kLogFrameHeaderBytes];
  sqlite3_int64 held_at;     // the held bytes' offset; -1 when none are held
  sqlite3_int64 appends_at;  // where the last call, a write, ended; -1 after any other call
  char* joined;
  int joined_bytes;
};

sqlite3_file* log_real_of(sqlite3_file* f) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(LogFile));
}
LogFile* log_of(sqlite3_file* f) { return reinterpret_cast<LogFile*>(f); }

// Step 3: the held bytes written alone, if any. Called first by every call
// but a write, it also ends the run of writes step 1 looks for.
int write_held(sqlite3_file* f) {
  LogFile* log = log_of(f);
  log->appends_at = -1;
  if (log->held_at < 0) return SQLITE_OK;
  const sqlite3_int64 at = log->held_at;
  log->held_at = -1;
  return log_real_of(f)->pMethods->xWrite(log_real_of(f), log->held, kLogFrameHeaderBytes, at);
}

int log_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  LogFile* log = log_of(f);
  if (log->held_at >= 0 && amount > 0 && offset == log->held_at + kLogFrameHeaderBytes) {
    // Step 2: the frame's page right after its header, both in one write.
    const int total = kLogFrameHeaderBytes + amount;
    if (total > log->joined_bytes) {
      char* grown = static_cast<char*>(std::realloc(log->joined, static_cast<std::size_t>(total)));
      if (grown == nullptr) {
        if (const int rc = write_held(f); rc != SQLITE_OK) return rc;
        return log_real_of(f)->pMethods->xWrite(log_real_of(f), data, amount, offset);
      }
      log->joined = grown;
      log->joined_bytes = total;
    }
    std::memcpy(log->joined, log->held, kLogFrameHeaderBytes);
    std::memcpy(log->joined + kLogFrameHeaderBytes, data, static_cast<std::size_t>(amount));
    const sqlite3_int64 at = log->held_at;
    log->held_at = -1;
    const int rc = log_real_of(f)->pMethods->xWrite(log_real_of(f), log->joined, total, at);
    if (rc == SQLITE_OK) log->appends_at = offset + amount;
    return rc;
  }
  const sqlite3_int64 appends_at = log->appends_at;
  if (const int rc = write_held(f); rc != SQLITE_OK) return rc;
  if (amount == kLogFrameHeaderBytes && offset == appends_at) {
    // Step 1: a new frame's header, held until its page comes.
    std::memcpy(log->held, data, kLogFrameHeaderBytes);
    log->held_at = offset;
    return SQLITE_OK;
  }
  const int rc = log_real_of(f)->pMethods->xWrite(log_real_of(f), data, amount, offset);
  if (rc == SQLITE_OK) log->appends_at = offset + amount;
  return rc;
}

int log_close(sqlite3_file* f) {
  const int held = write_held(f);
  sqlite3_file* real = log_real_of(f);
  const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
  std::free(log_of(f)->joined);
  log_of(f)->joined = nullptr;
  return held != SQLITE_OK ? held : rc;
}

// Every other call: the held bytes first (step 3), then SQLite's own.
#define MIREL_AFTER_HELD(name, ...)                                  \
  if (const int held = write_held(f); held != SQLITE_OK) return held; \
  return log_real_of(f)->pMethods->name(log_real_of(f), ##__VA_ARGS__)
int log_read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { MIREL_AFTER_HELD(xRead, b, n, o); }
int log_truncate(sqlite3_file* f, sqlite3_int64 size) { MIREL_AFTER_HELD(xTruncate, size); }
int log_sync(sqlite3_file* f, int flags) { MIREL_AFTER_HELD(xSync, flags); }
int log_size(sqlite3_file* f, sqlite3_int64* size) { MIREL_AFTER_HELD(xFileSize, size); }
int log_lock(sqlite3_file* f, int level) { MIREL_AFTER_HELD(xLock, level); }
int log_unlock(sqlite3_file* f, int level) { MIREL_AFTER_HELD(xUnlock, level); }
int log_reserved(sqlite3_file* f, int* out) { MIREL_AFTER_HELD(xCheckReservedLock, out); }
int log_control(sqlite3_file* f, int op, void* arg) { MIREL_AFTER_HELD(xFileControl, op, arg); }
#undef MIREL_AFTER_HELD
int log_sector(sqlite3_file* f) { return log_real_of(f)->pMethods->xSectorSize(log_real_of(f)); }
int log_device(sqlite3_file* f) { return log_real_of(f)->pMethods->xDeviceCharacteristics(log_real_of(f)); }

// A log file has no shared memory and is never mapped (SQLite reads it by
// xRead alone): version 1 of the methods.
const sqlite3_io_methods log_methods = {1,          log_close,    log_read,    log_write,  log_truncate,
                                        log_sync,   log_size,     log_lock,    log_unlock, log_reserved,
                                        log_control, log_sector,  log_device, nullptr,    nullptr,
                                        nullptr,    nullptr,      nullptr,     nullptr};

}  // namespace

std::size_t log_file_front_bytes() { return sizeof(LogFile); }

int open_log_file(sqlite3_vfs* base, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  LogFile* log = log_of(f);
  log->base.pMethods = nullptr;
  log->held_at = -1;
  log->appends_at = -1;
  log->joined = nullptr;
  log->joined_bytes = 0;
  const int rc = base->xOpen(base, name, log_real_of(f), flags, out_flags);
  if (rc != SQLITE_OK) return rc;
  log->base.pMethods = &log_methods;
  return SQLITE_OK;
}

}  // namespace mirel

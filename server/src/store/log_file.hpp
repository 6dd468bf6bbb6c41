#pragma once
// The write-ahead log's file as the "mirel" VFS (store/frozen_view.hpp)
// opens it: SQLite's own file behind a front that writes each frame in one
// write. SQLite writes a frame as two writes, its 24-byte header and then
// its page right after it; a sale's commit of some 250 frames so made
// 500 writes, half of them of 24 bytes, each a system call that finds,
// copies into and dirties a page of the page cache on its own.
//
// THE FRONT
// 1. A write of exactly a frame header's 24 bytes that begins where the
//    last call on the file, a write, ended (a new frame after the ones
//    written before it) is held, not written: its bytes and offset are kept
//    in the file's front, and the write answers SQLITE_OK.
// 2. A write that begins right where the held bytes end (the frame's page)
//    is written together with them, one write of both; its answer is the
//    answer of that write (a failure fails the frame's page, as before).
// 3. Any other call on the file (a write elsewhere, a read, a sync, the
//    size, a truncation, a file control, the close) first writes the held
//    bytes alone, and answers that write's failure if it fails.
// SQLite writes a new frame's header and then its page, with no other call
// between; it writes a header alone only when a commit writes over the
// checksums of frames it wrote before, each header right after a read of
// its frame, so such a write is never held. So no call returns while bytes
// are held but the header's own write: SQLite makes a commit's frames
// visible to other connections (the wal-index header, on the main file's
// shared memory) only after every frame was written, and every read of the
// log, a sync or a checkpoint's read sees what SQLite wrote. A file is used
// by one connection at a time, as every sqlite3_file is.
#include <sqlcipher/sqlite3.h>

#include <cstddef>

namespace mirel {

// The bytes the front takes before SQLite's own file in an sqlite3_file
// the VFS hands out (its szOsFile adds the base VFS's).
std::size_t log_file_front_bytes();

// Opens the log file `name` with `base` behind the front, as xOpen does
// (SQLITE_OPEN_WAL in `flags`); SQLite's answer unchanged.
int open_log_file(sqlite3_vfs* base, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags);

}  // namespace mirel

#pragma once
// Start-up hooks for the test harness, read from the environment once before
// the store opens. They are compiled in only when the build asks for them
// (-DMIREL_TEST_HOOKS=ON, the test build of scripts/test.sh); any other build,
// Release included, reads none of these variables: the functions below are
// then empty and give the ordinary copy, and the hooks' points
// (base/test_hook.hpp) compile to nothing. They are not settings of the product.
//   MIREL_TEST_NOW_MS             fixes the clock of text/time.hpp at that
//                                 instant (epoch milliseconds) for the run
//   MIREL_TEST_UNLOCK_LOCKOUT_MS  the PIN lock-out's length in milliseconds
//   MIREL_TEST_BACKUP_HOLD        a file: the automatic backup's first copy
//                                 waits while it exists, on a snapshot of its
//                                 own (automatic_backup_copy)
//   MIREL_TEST_PRICE_UPDATE_HOLD  a file: a price update, after its read of
//                                 the products, waits while it exists
//   MIREL_TEST_PRODUCT_IMPORT_HOLD a file: a product import, once its slot
//                                 is taken and the shop read, waits while
//                                 it exists
//   MIREL_TEST_BACKUP_COPY_HOLD   a file: POST /local/backup's copy, once its
//                                 moment is fixed, waits while it exists
//   MIREL_TEST_BACKUP_WRITE_HOLD  a file: POST /local/backup, once the first
//                                 bytes of its file are written, waits
//                                 while it exists
//   MIREL_TEST_SNAPSHOT_READ_HOLD a file: a read on a side reader, once its
//                                 moment is fixed, waits while it exists
//   MIREL_TEST_RESTORE_COPY_HOLD  a file: a restore, between its safety copy
//                                 and its swap, waits while it exists
//   MIREL_TEST_RESTORE_SWAP_HOLD  a file: a restore, holding the data files
//                                 alone before its swap (reads wait; the
//                                 database lock is free), waits while it exists
//   MIREL_TEST_KEPT_BUILD_HOLD    a file: the store open's build of a missing
//                                 kept table, before its fill, waits while
//                                 it exists
//   MIREL_TEST_LOG_RESTART_MIB    the -wal size (MiB) past which the log is
//                                 brought back (set_log_restart_bytes): the
//                                 benchmarks' log without a bound
//   MIREL_TEST_ZIP64_BOUND        the size or offset (bytes) from which the
//                                 zip writer takes a ZIP64 field (2^32 - 1
//                                 otherwise): the ZIP64 road on small files
//   MIREL_TEST_FREE_ROOM_BYTES    the most room on the disk a restore sees
//                                 (backup/restore_room.hpp free_room)
// A value that is not a whole number (or a negative lock-out) is ignored.
// A hold first creates "<file>.held" (the test's sign that the work waits),
// then waits while the file exists: two minutes at most, and no longer once
// a stop has begun.
#include "lib/duties.hpp"

namespace mirel {

#ifdef MIREL_TEST_HOOKS

// Installs the hooks the environment names (called once by run_server).
void read_test_hooks();

// The copy of the automatic backups: snapshot_export, held as said above
// when MIREL_TEST_BACKUP_HOLD names a file.
BackupCopy automatic_backup_copy();

#else

inline void read_test_hooks() {}
inline BackupCopy automatic_backup_copy() { return snapshot_export; }

#endif

}  // namespace mirel

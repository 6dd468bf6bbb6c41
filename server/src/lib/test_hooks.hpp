#pragma once
// Start-up hooks for the test harness, read from the environment once before
// the store opens. Nothing but the test suite sets these variables; they are
// not settings of the product.
//   MIREL_TEST_NOW_MS             fixes the clock of text/time.hpp at that
//                                 instant (epoch milliseconds) for the run
//   MIREL_TEST_UNLOCK_LOCKOUT_MS  the PIN lock-out's length in milliseconds
//   MIREL_TEST_PRICE_UPDATE_HOLD  a file: a price update, after its read of
//                                 the products, waits while it exists
//                                 (wait_while_held)
//   MIREL_TEST_BACKUP_COPY_HOLD   a file: POST /local/backup's copy, once its
//                                 moment is fixed, waits while it exists
//   MIREL_TEST_BACKUP_WRITE_HOLD  a file: POST /local/backup, once the first
//                                 bytes of its file are written, waits
//                                 while it exists
//   MIREL_TEST_SNAPSHOT_READ_HOLD a file: a read on a side reader, once its
//                                 moment is fixed, waits while it exists
//   MIREL_TEST_RESTORE_COPY_HOLD  a file: a restore, between its safety copy
//                                 and its swap, waits while it exists
//   MIREL_TEST_KEPT_BUILD_HOLD    a file: the store open's build of a missing
//                                 kept table, before its fill, waits while
//                                 it exists
//   MIREL_TEST_LOG_RESTART_MIB    the -wal size (MiB) past which the log is
//                                 brought back (set_log_restart_bytes): the
//                                 benchmarks' log without a bound
// A value that is not a whole number (or a negative lock-out) is ignored.
namespace mirel {

void read_test_hooks();

}  // namespace mirel

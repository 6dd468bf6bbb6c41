#include "store/read_snapshot.hpp"

#include "base/test_hook.hpp"

namespace mirel {

Status fix_snapshot_moment(DbConn& conn) {
  // Any read of the file takes the snapshot; this one reads no page beyond
  // the header page (a count over sqlite_master read the whole schema's
  // pages, a cold reader's first cost on every read).
  if (auto read = conn.query_int("PRAGMA schema_version"); !read) return fail(read.error());
  run_test_hook(TestHook::SnapshotRead);
  return {};
}

}  // namespace mirel

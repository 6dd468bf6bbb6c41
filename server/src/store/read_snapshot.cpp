#include "store/read_snapshot.hpp"

#include <atomic>

namespace mirel {

namespace {
std::atomic<const std::function<void()>*> snapshot_read_hook{nullptr};
}  // namespace

void set_snapshot_read_hook(std::function<void()> hook) {
  // Set once at start-up and kept for the process's life.
  snapshot_read_hook.store(hook ? new std::function<void()>(std::move(hook)) : nullptr);
}

Status fix_snapshot_moment(DbConn& conn) {
  // Any read of the file takes the snapshot; this one reads no page beyond
  // the header page (a count over sqlite_master read the whole schema's
  // pages, a cold reader's first cost on every read).
  if (auto read = conn.query_int("PRAGMA schema_version"); !read) return fail(read.error());
  if (const auto* hook = snapshot_read_hook.load()) (*hook)();
  return {};
}

}  // namespace mirel

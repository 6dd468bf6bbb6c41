#pragma once
// Frozen views: a long read (an export's rows) kept off the write-ahead
// log. A read on the log pins it: no frame committed after the read's
// moment may be copied into the database file while the read lives, and the
// log cannot start over, so beside sales it grows for the read's whole
// length. A frozen view is instead a moment of the database file itself,
// taken when the log was copied to its end (every commit in the file): the
// checkpoints after it write the file as ever, and the process's own file
// layer (the "mirel" VFS, put in place of SQLite's default before the first
// connection opens) saves each page's content of that moment into the
// view's side file before a checkpoint writes over it the first time. A
// connection opened on the view reads the database file through the view
// (the saved pages from the side file, the others from the file), sees no
// log at all, and holds nothing: the log starts over beside it.
//
// THE MOMENT
// 1. A reader asks for a view (wait_for_frozen_view): the request waits in
//    the file's list of wants for at most the reader's bound.
// 2. The checkpointer, seeing wants (frozen_views_wanted), restarts the log
//    as if it were past its bound; under the database lock, once its copy
//    has reached the log's end, it begins the view (begin_wanted_frozen_views)
//    and hands it to every want of the file: no commit runs under the lock,
//    and no frame is copied into the file before the view is in place.
// 3. Every write and truncation of the file from then on, by any connection
//    of the process, first saves the view's pages it would change (once
//    each; the side file holds at most the pages written over during the
//    read). A save that fails marks the view spoilt: its reads fail, never
//    showing a page of another moment.
// 4. The view ends with its last holder: its side file (unlinked from its
//    start, in the database's folder) goes with it.
// A want that no restart met in time is no view: the reader reads on the
// log, its snapshot holding the log back while it reads. The database file
// is written by checkpoints alone (the store's journal is the write-ahead
// log); a swap of the data replaces the file, and the view's readers hold
// the data files shared meanwhile, so no view outlives its file. Views and
// wants are matched by the file's identity (device and inode), not its name.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

class FrozenView;
using FrozenViewPtr = std::shared_ptr<FrozenView>;

// Puts the "mirel" VFS in place of SQLite's default, once per process
// (DbConn::open calls it before every open). Every file but a database's
// main file is SQLite's own; a main file is SQLite's with the saves of
// step 3 before each write.
void install_frozen_view_vfs();

// Step 1: waits at most `wait` for a view of the database at `db`; none
// when none was begun in time (or the file cannot be looked at).
FrozenViewPtr wait_for_frozen_view(const std::filesystem::path& db, std::chrono::milliseconds wait);

// True while a reader waits for a view of the database at `db`.
bool frozen_views_wanted(const std::filesystem::path& db);

// Step 2: the caller holds the database lock and has just copied the log to
// its end; begins one view of the file (its pages of `page_size` bytes as
// they are now) and hands it to every want of it. Nothing when none waits,
// or when the side file cannot be made (the wants then time out).
void begin_wanted_frozen_views(const std::filesystem::path& db, int page_size);

// A read-only connection on the view (query_only, a small page cache),
// unlocked with `key`; the view lives at least as long as the connection.
Result<DbConn> open_frozen_reader(const FrozenViewPtr& view, const std::optional<std::string>& key);

// The views living in the process (for tests).
int frozen_views_live();

}  // namespace mirel

#include "store/frozen_view.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "store/open.hpp"
#include "store/sync_pace.hpp"

namespace mirel {

namespace {

// A file's identity: views and wants follow the file, not its name.
struct FileKey {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileKey&) const = default;
};

std::optional<FileKey> key_of(const char* path, off_t* size = nullptr) {
  struct stat st {};
  if (::stat(path, &st) != 0) return std::nullopt;
  if (size) *size = st.st_size;
  return FileKey{st.st_dev, st.st_ino};
}

// Pages a view's reader keeps (KiB, as a negative cache_size): an export
// reads most pages once.
constexpr int kFrozenReaderCacheKib = 8192;

}  // namespace

class FrozenView {
 public:
  FrozenView(std::filesystem::path db, FileKey file, int page_size, std::int64_t pages, int side_fd,
             std::uint64_t id)
      : db_(std::move(db)), file_(file), page_size_(page_size), pages_(pages), side_fd_(side_fd), id_(id) {}
  ~FrozenView();

  const std::filesystem::path& db() const { return db_; }
  FileKey file() const { return file_; }
  std::uint64_t id() const { return id_; }
  std::int64_t bytes() const { return pages_ * page_size_; }
  // Step 3: saves the view's pages among [offset, offset + amount) not saved
  // yet, reading them through `real` (the file as it is before the write).
  void save_before_write(sqlite3_file* real, sqlite3_int64 offset, sqlite3_int64 amount);
  // The view's bytes [offset, offset + amount) read through `real` and the
  // saved pages; an SQLite result code.
  int read(sqlite3_file* real, void* buffer, int amount, sqlite3_int64 offset);

 private:
  const std::filesystem::path db_;
  const FileKey file_;
  const int page_size_;
  const std::int64_t pages_;
  const int side_fd_;
  const std::uint64_t id_;
  // Held while a page is saved and while a read looks for saved pages and
  // reads the file, so that no read sees a page written over and not saved.
  std::mutex mutex_;
  std::unordered_map<std::int64_t, std::int64_t> saved_;  // page -> slot in the side file
  bool spoilt_ = false;
};

namespace {

// The process's views and wants, under one mutex.
struct Want {
  FileKey file;
  FrozenViewPtr given;
  std::condition_variable done;
};
struct Registry {
  std::mutex mutex;
  std::vector<std::weak_ptr<FrozenView>> views;
  std::vector<Want*> wants;
  std::uint64_t next_id = 1;
};
Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: files may close at exit
  return *r;
}
std::atomic<int> live_views{0};

// The views of `file` living now (none, at the cost of one atomic, while no
// view lives).
std::vector<FrozenViewPtr> views_of(FileKey file) {
  std::vector<FrozenViewPtr> out;
  if (live_views.load() == 0) return out;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& weak : r.views)
    if (auto view = weak.lock(); view && view->file() == file) out.push_back(std::move(view));
  return out;
}

}  // namespace

// Its entry in the registry is left (the last holder may let it go under the
// registry's mutex, looking at the views): begin_wanted_frozen_views sweeps
// the entries gone.
FrozenView::~FrozenView() {
  ::close(side_fd_);
  live_views.fetch_sub(1);
}

void FrozenView::save_before_write(sqlite3_file* real, sqlite3_int64 offset, sqlite3_int64 amount) {
  if (amount <= 0) return;
  const std::int64_t first = offset / page_size_;
  const std::int64_t last = std::min<std::int64_t>((offset + amount - 1) / page_size_, pages_ - 1);
  std::vector<char> page(static_cast<std::size_t>(page_size_));
  std::lock_guard lock(mutex_);
  for (std::int64_t p = first; p <= last && !spoilt_; ++p) {
    if (saved_.contains(p)) continue;
    const int rc = real->pMethods->xRead(real, page.data(), page_size_, p * page_size_);
    const auto slot = static_cast<std::int64_t>(saved_.size());
    const bool kept = (rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ) &&
                      ::pwrite(side_fd_, page.data(), page.size(), slot * page_size_) == page_size_;
    if (!kept) spoilt_ = true;  // its reads fail from here
    else saved_.emplace(p, slot);
  }
}

int FrozenView::read(sqlite3_file* real, void* buffer, int amount, sqlite3_int64 offset) {
  std::lock_guard lock(mutex_);
  if (spoilt_) return SQLITE_IOERR_READ;
  int rc = real->pMethods->xRead(real, buffer, amount, offset);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  bool all_saved = true;
  auto* out = static_cast<char*>(buffer);
  for (std::int64_t p = offset / page_size_; p * page_size_ < offset + amount; ++p) {
    const auto it = saved_.find(p);
    if (it == saved_.end()) {
      all_saved = false;
      continue;
    }
    // The part of page p inside the read, from the page's slot.
    const std::int64_t from = std::max<std::int64_t>(offset, p * page_size_);
    const std::int64_t to = std::min<std::int64_t>(offset + amount, (p + 1) * page_size_);
    const std::int64_t at = it->second * page_size_ + (from - p * page_size_);
    if (::pread(side_fd_, out + (from - offset), to - from, at) != to - from) return SQLITE_IOERR_READ;
  }
  // A page the file lost since (a truncation) was saved: the read is whole.
  return rc == SQLITE_IOERR_SHORT_READ && all_saved ? SQLITE_OK : rc;
}

namespace {

// SQLite's default VFS, which every file of the "mirel" VFS is made by.
sqlite3_vfs* base_vfs = nullptr;

// A main database file: ours in front, SQLite's own file behind it. `view`
// is set on a view's reader's file, `file` on every other.
struct MainFile {
  sqlite3_file base;
  FrozenViewPtr* view;
  FileKey file;
};
sqlite3_file* real_of(sqlite3_file* f) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(MainFile));
}
MainFile* main_of(sqlite3_file* f) { return reinterpret_cast<MainFile*>(f); }

// The writer's methods: SQLite's own, the saves of step 3 before a write,
// a paced thread's sync after it (store/sync_pace.hpp).
int main_close(sqlite3_file* f) {
  sqlite3_file* real = real_of(f);
  const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
  delete main_of(f)->view;
  return rc;
}
int main_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  for (const FrozenViewPtr& view : views_of(main_of(f)->file)) view->save_before_write(real_of(f), offset, amount);
  const int rc = real_of(f)->pMethods->xWrite(real_of(f), data, amount, offset);
  return rc == SQLITE_OK ? after_database_write(real_of(f), amount) : rc;
}
int main_truncate(sqlite3_file* f, sqlite3_int64 size) {
  for (const FrozenViewPtr& view : views_of(main_of(f)->file))
    view->save_before_write(real_of(f), size, std::max<sqlite3_int64>(0, view->bytes() - size));
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
#define MIREL_FORWARD(name, ...) real_of(f)->pMethods->name(real_of(f), ##__VA_ARGS__)
int main_read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return MIREL_FORWARD(xRead, b, n, o); }
int main_sync(sqlite3_file* f, int flags) { return MIREL_FORWARD(xSync, flags); }
int main_size(sqlite3_file* f, sqlite3_int64* size) { return MIREL_FORWARD(xFileSize, size); }
int main_lock(sqlite3_file* f, int level) { return MIREL_FORWARD(xLock, level); }
int main_unlock(sqlite3_file* f, int level) { return MIREL_FORWARD(xUnlock, level); }
int main_reserved(sqlite3_file* f, int* out) { return MIREL_FORWARD(xCheckReservedLock, out); }
int main_control(sqlite3_file* f, int op, void* arg) { return MIREL_FORWARD(xFileControl, op, arg); }
int main_sector(sqlite3_file* f) { return MIREL_FORWARD(xSectorSize); }
int main_device(sqlite3_file* f) { return MIREL_FORWARD(xDeviceCharacteristics); }
int main_shm_map(sqlite3_file* f, int i, int size, int extend, void volatile** out) {
  return MIREL_FORWARD(xShmMap, i, size, extend, out);
}
int main_shm_lock(sqlite3_file* f, int offset, int n, int flags) { return MIREL_FORWARD(xShmLock, offset, n, flags); }
void main_shm_barrier(sqlite3_file* f) { MIREL_FORWARD(xShmBarrier); }
int main_shm_unmap(sqlite3_file* f, int del) { return MIREL_FORWARD(xShmUnmap, del); }
int main_fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** out) { return MIREL_FORWARD(xFetch, o, n, out); }
int main_unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return MIREL_FORWARD(xUnfetch, o, p); }
#undef MIREL_FORWARD

const sqlite3_io_methods writer_methods = {
    3,         main_close,     main_read,        main_write,     main_truncate, main_sync,     main_size,
    main_lock, main_unlock,    main_reserved,    main_control,   main_sector,   main_device,   main_shm_map,
    main_shm_lock, main_shm_barrier, main_shm_unmap, main_fetch, main_unfetch};

// A view's reader's methods: the view's bytes, no lock, no write, and
// SQLITE_IOCAP_IMMUTABLE, so SQLite reads the file as one that never
// changes and opens no log for it.
int view_read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return (**main_of(f)->view).read(real_of(f), b, n, o); }
int view_write(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int view_truncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int view_sync(sqlite3_file*, int) { return SQLITE_OK; }
int view_size(sqlite3_file* f, sqlite3_int64* size) {
  *size = (**main_of(f)->view).bytes();
  return SQLITE_OK;
}
int view_lock(sqlite3_file*, int) { return SQLITE_OK; }
int view_reserved(sqlite3_file*, int* out) {
  *out = 0;
  return SQLITE_OK;
}
int view_control(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int view_sector(sqlite3_file*) { return 4096; }
int view_device(sqlite3_file*) { return SQLITE_IOCAP_IMMUTABLE; }

const sqlite3_io_methods view_methods = {1,           main_close,  view_read,     view_write,   view_truncate,
                                         view_sync,   view_size,   view_lock,     view_lock,    view_reserved,
                                         view_control, view_sector, view_device, nullptr,
                                         nullptr,     nullptr,     nullptr,       nullptr,      nullptr};

// The view a reader's file names ("mirel_view=<id>" in its URI), if it lives.
FrozenViewPtr named_view(const char* id_text) {
  const std::uint64_t id = std::strtoull(id_text, nullptr, 10);
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& weak : r.views)
    if (auto view = weak.lock(); view && view->id() == id) return view;
  return nullptr;
}

int vfs_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  if (!(flags & SQLITE_OPEN_MAIN_DB) || name == nullptr) return base_vfs->xOpen(base_vfs, name, f, flags, out_flags);
  MainFile* main = main_of(f);
  main->base.pMethods = nullptr;
  main->view = nullptr;
  FrozenViewPtr view;
  if (const char* id = sqlite3_uri_parameter(name, "mirel_view")) {
    view = named_view(id);
    if (!view) return SQLITE_CANTOPEN;
    flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  }
  const int rc = base_vfs->xOpen(base_vfs, name, real_of(f), flags, out_flags);
  if (rc != SQLITE_OK) return rc;
  // A file whose identity cannot be read has no view to save for.
  main->file = key_of(name).value_or(FileKey{});
  if (view) main->view = new FrozenViewPtr(std::move(view));
  main->base.pMethods = main->view ? &view_methods : &writer_methods;
  return SQLITE_OK;
}

}  // namespace

void install_frozen_view_vfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    base_vfs = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs vfs = *base_vfs;
    vfs.szOsFile = static_cast<int>(sizeof(MainFile)) + base_vfs->szOsFile;
    vfs.zName = "mirel";
    vfs.pNext = nullptr;
    vfs.xOpen = vfs_open;
    (void)sqlite3_vfs_register(&vfs, 1);
  });
}

FrozenViewPtr wait_for_frozen_view(const std::filesystem::path& db, std::chrono::milliseconds wait) {
  const auto file = key_of(db.c_str());
  if (!file) return nullptr;
  Want want{*file, nullptr, {}};
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  r.wants.push_back(&want);
  (void)want.done.wait_for(lock, wait, [&] { return want.given != nullptr; });
  std::erase(r.wants, &want);
  return std::move(want.given);
}

bool frozen_views_wanted(const std::filesystem::path& db) {
  const auto file = key_of(db.c_str());
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return file && std::ranges::any_of(r.wants, [&](const Want* w) { return w->file == *file; });
}

void begin_wanted_frozen_views(const std::filesystem::path& db, int page_size) {
  off_t size = 0;
  const auto file = key_of(db.c_str(), &size);
  if (!file || page_size <= 0 || !frozen_views_wanted(db)) return;
  // The side file has no name: it goes with its descriptor, whatever ends the process.
  const int fd = ::open(db.parent_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.views, [](const std::weak_ptr<FrozenView>& v) { return v.expired(); });
  auto view = std::make_shared<FrozenView>(db, *file, page_size, size / page_size, fd, r.next_id++);
  live_views.fetch_add(1);
  r.views.push_back(view);
  for (Want* want : r.wants)
    if (want->file == *file && !want->given) {
      want->given = view;
      want->done.notify_all();
    }
}

Result<DbConn> open_frozen_reader(const FrozenViewPtr& view, const std::optional<std::string>& key) {
  // A URI naming the view: its path with every byte but the plain ones
  // escaped, so that no '?', '#' or '%' of a folder's name reads as a part.
  std::string uri = "file:";
  for (const unsigned char c : view->db().string()) {
    if (std::isalnum(c) || std::strchr("/._-~", c)) uri += static_cast<char>(c);
    else uri += fmt::format("%{:02X}", c);
  }
  uri += "?mirel_view=" + std::to_string(view->id());
  auto conn = open_encrypted(uri, key);
  if (!conn) return conn;
  if (auto r = conn->exec("PRAGMA query_only=1"); !r) return fail(r.error());
  if (auto r = conn->exec("PRAGMA cache_size=-" + std::to_string(kFrozenReaderCacheKib)); !r) return fail(r.error());
  return conn;
}

int frozen_views_live() { return live_views.load(); }

}  // namespace mirel

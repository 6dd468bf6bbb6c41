/*
 * Opens a zip package from memory or from a file through libzip and hands out its entries one at a
 * time for streaming. Both open paths end in adopt, which puts the libzip archive and the
 * remaining inflate budget into one heap-allocated Handle. Entries hold a raw pointer to that
 * Handle, so reads of different entries draw on the same budget. Lookups by name resolve to an
 * index first, and the convenience readers accept an entry only when its read ends as Whole.
 */
#include "text/zip_archive.hpp"

#include <string.h>  // explicit_bzero
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace mirel {

// Owns the libzip archive. It lives on the heap, so moving a ZipArchive leaves its address
// unchanged and open entries keep a valid pointer. zip_discard closes without writing anything
// back.
struct ZipArchive::Handle {
  zip_t* archive = nullptr;
  std::uint64_t budget_left = 0;
  ~Handle() {
    if (archive) zip_discard(archive);
  }
};

ZipArchive::ZipArchive(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// The moves and the destructor are defaulted here because the header only forward-declares Handle,
// and unique_ptr needs the complete type to delete it. A moved-from archive has no handle, so it
// may only be assigned to or destroyed.
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

namespace {
// The package a source holds; null (the source freed) when it is none.
zip_t* open_from(zip_source_t* source) {
  zip_error_t error;
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  // libzip takes over the source only when the open succeeds; after a failure it is still ours to
  // free.
  if (!archive) zip_source_free(source);
  return archive;
}
}  // namespace

std::optional<ZipArchive> ZipArchive::adopt(zip_t* archive, std::uint64_t budget) {
  if (!archive) return std::nullopt;
  auto handle = std::make_unique<Handle>();
  handle->archive = archive;
  handle->budget_left = budget;
  return ZipArchive(std::move(handle));
}

// libzip opens zero bytes as a package of no entries.
std::optional<ZipArchive> ZipArchive::open(std::string_view bytes, std::uint64_t budget, EmptyBytes empty) {
  if (bytes.empty() && empty == EmptyBytes::NotAZip) return std::nullopt;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, which stays the caller's.
  zip_source_t* source = zip_source_buffer_create(bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0, &error);
  zip_error_fini(&error);
  if (!source) return std::nullopt;
  return adopt(open_from(source), budget);
}

std::optional<ZipArchive> ZipArchive::open_file(const std::string& path, std::uint64_t budget, EmptyBytes empty) {
  zip_error_t error;
  zip_error_init(&error);
  // Start 0 and length -1 cover the whole file.
  zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
  zip_error_fini(&error);
  if (!source) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  if (empty == EmptyBytes::NotAZip && zip_source_stat(source, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size == 0) {
    zip_source_free(source);
    return std::nullopt;
  }
  return adopt(open_from(source), budget);
}

std::uint64_t ZipArchive::count() const {
  const zip_int64_t n = zip_get_num_entries(handle_->archive, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::optional<ZipArchive::Listed> ZipArchive::listed(std::uint64_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(handle_->archive, index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
      !(st.valid & ZIP_STAT_SIZE))
    return std::nullopt;
  return Listed{std::string(st.name), st.size};
}

std::optional<ZipArchive::Entry> ZipArchive::open_entry(std::uint64_t index) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(handle_->archive, index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
      !(st.valid & ZIP_STAT_SIZE))
    return std::nullopt;
  zip_file_t* file = zip_fopen_index(handle_->archive, index, 0);
  if (!file) return std::nullopt;
  Entry entry(file, handle_.get(), std::string(st.name), st.size);
  // Without a stored size the declared size stands in, which makes plausible_size() return the
  // declared size.
  entry.packed_size = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : st.size;
  return entry;
}

std::uint64_t ZipArchive::Entry::plausible_size() const {
  // Dividing first keeps the product from wrapping. With 100 stored bytes and 1,000,000 declared,
  // the result is 103,200.
  const std::uint64_t most = packed_size > UINT64_MAX / kMaxInflateRatio ? UINT64_MAX : packed_size * kMaxInflateRatio;
  return std::min(size, most);
}

ZipArchive::Entry::Entry(zip_file* file, Handle* archive, std::string n, std::uint64_t s)
    : name(std::move(n)), size(s), file_(file), archive_(archive) {}

ZipArchive::Entry::Entry(Entry&& o) noexcept
    : name(std::move(o.name)), size(o.size), packed_size(o.packed_size), file_(o.file_), archive_(o.archive_) {
  // Leaves the close to the new owner, since the destructor skips a null file.
  o.file_ = nullptr;
}

ZipArchive::Entry::~Entry() {
  if (file_) zip_fclose(file_);
}

ZipReadEnd ZipArchive::Entry::read(const ZipSink& sink) {
  // Tested on the declared size before anything is inflated: with 100 bytes of budget, an entry
  // that declares and gives 60 leaves 40, and a second one declaring 60 is refused.
  if (size > archive_->budget_left) return ZipReadEnd::OverBudget;
  char buffer[64 * 1024];
  std::uint64_t total = 0;
  ZipReadEnd end = ZipReadEnd::Whole;
  for (;;) {
    const zip_int64_t n = zip_fread(file_, buffer, sizeof buffer);
    if (n < 0) {
      end = ZipReadEnd::Broken;
      break;
    }
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    // Checked before the sink is called, so the sink never receives more than the declared size;
    // the chunk that crosses it is dropped whole.
    if (total > size) {
      end = ZipReadEnd::Longer;
      break;
    }
    if (!sink(buffer, static_cast<std::size_t>(n))) {
      end = ZipReadEnd::Stopped;
      break;
    }
  }
  explicit_bzero(buffer, sizeof buffer);
  // Failed and stopped reads are charged too. The last chunk may carry total past the declared
  // size and the budget, so the min keeps the unsigned subtraction from wrapping.
  archive_->budget_left -= std::min(total, archive_->budget_left);
  if (end == ZipReadEnd::Whole && total < size) end = ZipReadEnd::Short;
  return end;
}

std::string ZipArchive::Entry::error_text() const {
  const char* text = zip_file_strerror(file_);
  return text ? text : "read error";
}

bool ZipArchive::contains(std::string_view name) const {
  // The copy supplies the terminating null that libzip needs and a string_view may lack.
  return zip_name_locate(handle_->archive, std::string(name).c_str(), 0) >= 0;
}

std::optional<ZipArchive::Entry> ZipArchive::open_entry(std::string_view name) {
  const zip_int64_t index = zip_name_locate(handle_->archive, std::string(name).c_str(), 0);
  if (index < 0) return std::nullopt;
  return open_entry(static_cast<std::uint64_t>(index));
}

bool ZipArchive::read_entry(std::string_view name, const ZipSink& sink) {
  auto entry = open_entry(name);
  // The sink may already have taken chunks when this returns false, so a caller must discard what
  // it gathered.
  return entry && entry->read(sink) == ZipReadEnd::Whole;
}

std::optional<std::string> ZipArchive::read_entry_bytes(std::string_view name) {
  std::string out;
  bool ok = read_entry(name, [&](const char* data, std::size_t size) {
    out.append(data, size);
    return true;
  });
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace mirel

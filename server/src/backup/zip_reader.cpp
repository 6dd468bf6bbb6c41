/*
 * Wraps libzip's handles in owning objects: the reader holds the archive, an entry holds one file
 * opened inside it, and each destructor closes a handle that was not moved away. A caller opens
 * the reader, asks for the count and opens entries by an index below it.
 */
#include "backup/zip_reader.hpp"

#include <zip.h>

namespace mirel {

std::optional<ZipReader> ZipReader::open(std::span<const std::uint8_t> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller: libzip will not free it.
  zip_source_t* source = zip_source_buffer_create(bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return std::nullopt;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!archive) {
    // libzip takes over the source only when the open succeeds, so a failure must free it here.
    zip_source_free(source);
    return std::nullopt;
  }
  return ZipReader(archive);
}

ZipReader::~ZipReader() {
  if (archive_) zip_discard(archive_);
}

std::uint64_t ZipReader::count() const {
  const zip_int64_t n = zip_get_num_entries(archive_, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::optional<ZipReader::Entry> ZipReader::open_entry(std::uint64_t index) {
  zip_stat_t st;
  zip_stat_init(&st);
  // The raw flag gives the name's bytes as stored, with no conversion.
  if (zip_stat_index(archive_, index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
      !(st.valid & ZIP_STAT_SIZE))
    return std::nullopt;
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) return std::nullopt;
  return Entry(file, std::string(st.name), st.size);
}

ZipReader::Entry::~Entry() {
  if (file_) zip_fclose(file_);
}

long long ZipReader::Entry::read(std::uint8_t* buf, std::size_t n) { return zip_fread(file_, buf, n); }

std::string ZipReader::Entry::error_text() const {
  const char* text = zip_file_strerror(file_);
  return text ? text : "read error";
}

}  // namespace mirel

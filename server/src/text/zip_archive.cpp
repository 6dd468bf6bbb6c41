#include "text/zip_archive.hpp"

#include <zip.h>

#include <string>

namespace mirel {

struct ZipArchive::Handle {
  zip_t* archive = nullptr;
  std::uint64_t budget_left = 0;
  ~Handle() {
    if (archive) zip_discard(archive);
  }
};

ZipArchive::ZipArchive(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

std::optional<ZipArchive> ZipArchive::open(std::string_view bytes, std::uint64_t budget) {
  if (bytes.empty()) return std::nullopt;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return std::nullopt;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!archive) {
    zip_source_free(source);
    return std::nullopt;
  }
  auto handle = std::make_unique<Handle>();
  handle->archive = archive;
  handle->budget_left = budget;
  return ZipArchive(std::move(handle));
}

bool ZipArchive::contains(std::string_view name) const {
  return zip_name_locate(handle_->archive, std::string(name).c_str(), 0) >= 0;
}

bool ZipArchive::read_entry(std::string_view name, const std::function<bool(const char*, std::size_t)>& sink) {
  zip_int64_t index = zip_name_locate(handle_->archive, std::string(name).c_str(), 0);
  if (index < 0) return false;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(handle_->archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return false;
  if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > handle_->budget_left) return false;
  zip_file_t* file = zip_fopen_index(handle_->archive, static_cast<zip_uint64_t>(index), 0);
  if (!file) return false;
  const std::uint64_t declared = stat.size;
  std::uint64_t total = 0;
  char buffer[64 * 1024];
  bool ok = true;
  for (;;) {
    zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > declared) {
      ok = false;
      break;
    }
    if (!sink(buffer, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  zip_fclose(file);
  handle_->budget_left -= total <= handle_->budget_left ? total : handle_->budget_left;
  return ok && total == declared;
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

#pragma once
// Whole-file reads and writes over POSIX descriptors, retrying interrupted
// calls and short transfers. Errors are the system's (generic category), so
// a caller words them as it needs.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace mirel::platform {

// Writes every byte to `fd`, going on after EINTR and short writes. On
// failure the error of the write that failed (EIO for a write that took
// nothing); what was written before it stays. The caller opens and closes.
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes);

// Streams the file at `path` to `sink` in chunks until its end or until the
// sink returns false (no error: the caller chose to stop). The error of the
// open or of the read that failed otherwise. The chunk buffer is wiped before
// it returns, so secrets read through it leave no copy behind.
std::expected<void, std::error_code> read_file(const std::filesystem::path& path,
                                               const std::function<bool(const char*, std::size_t)>& sink);

// Flushes a folder's entries (a rename or a new file in it) to the disk.
std::expected<void, std::error_code> flush_folder(const std::filesystem::path& folder);

// Replaces the file at `path` with `bytes` in one step: they go to a new
// file of the same folder ("{name}.tmp-{random}", mode 0600), which is
// flushed, renamed over `path`, and the folder flushed. Readers see the old
// content or the new, never a part. On failure `path` is as it was and the
// temporary file is gone; the error is the failed call's.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace mirel::platform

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

// What stands between a file's name and the random part of its temporary
// files: "{name}.tmp-{random}".
inline constexpr std::string_view kTemporaryMark = ".tmp-";

// Replaces the file at `path` with `bytes` in one step: they go to a new
// file of the same folder ("{name}.tmp-{random}", mode 0600), which is
// flushed, renamed over `path`, and the folder flushed. Readers see the old
// content or the new, never a part. On failure `path` is as it was and the
// temporary file is gone; the error is the failed call's.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes);

// Creates the file at `path` with `bytes` unless a file has that name: as
// replace_file, but the flushed temporary file is linked to `path` (never
// over a file there) and then removed. True when this call made the file,
// false when one was there (that file is left as it is, whatever it holds).
// A process killed on the way leaves no file or a whole one under `path`,
// and at most a temporary file beside it (is_temporary_file_of).
std::expected<bool, std::error_code> create_file_once(const std::filesystem::path& path, std::string_view bytes);

// Whether `file` is one of the temporary files of `path` (same folder, name
// "{name}.tmp-..."): what replace_file or create_file_once left when stopped.
bool is_temporary_file_of(const std::filesystem::path& file, const std::filesystem::path& path);

}  // namespace mirel::platform

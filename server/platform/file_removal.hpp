#pragma once
// Removal of large files without a long stall of the file system's journal.
//
// Freeing the blocks of a file of GBs in one call hands them all to one
// commit of the journal, and on a disk mounted to discard freed blocks that
// commit waits for the whole discard: every flush meanwhile (a commit's sync
// of the log, a folder's flush) waits a second or more behind it. Here the
// name goes first, then the blocks, a step at a time, each step flushed on
// its own, so no commit carries more than one step.
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace mirel::platform {

// How much of a file one step frees.
inline constexpr std::uint64_t kRemovalStepBytes = std::uint64_t{64} << 20;

// Removes the file (or empty folder, or link) at `path`, as
// std::filesystem::remove does: false when nothing was there. A regular file
// larger than a step, with no other name, is unlinked first and its blocks
// freed in steps through a descriptor kept open; one with another name (a
// hard link) keeps its blocks, which that name still holds.
bool remove_file_in_steps(const std::filesystem::path& path, std::error_code& ec);

// As std::filesystem::remove_all, the large files below `path` each removed
// as remove_file_in_steps does.
void remove_all_in_steps(const std::filesystem::path& path, std::error_code& ec);

// Frees in steps the blocks of the file open at `fd` when no name is left to
// it (it was unlinked, or renamed over), and closes it. A file that still
// has a name is only closed.
void release_in_steps(int fd);

}  // namespace mirel::platform

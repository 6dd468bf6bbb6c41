#pragma once
// Folders only their user may enter (mode 0700) and files only their user
// may read: the per-user configuration folder that holds the database keys
// and the backup key, and the data folder with the shop's files.
#include <expected>
#include <filesystem>
#include <string>

namespace mirel::platform {

// Makes `dir` and each missing folder above it, every folder it makes with
// mode 0700; folders that exist are left as they are. The error is the
// system's text of the first call that failed.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& dir);

// Gives the existing folder `dir` mode 0700 when it has any bit for group or
// others. Nothing for a missing path, and nothing for a symbolic link or
// anything not a folder (the link's target is not ours to change). The
// error is the system's text.
std::expected<void, std::string> tighten_folder(const std::filesystem::path& dir);

// Takes every bit for group and others from the existing regular file
// `file`. Nothing for a missing path, a symbolic link or anything not a
// regular file. The error is the system's text.
std::expected<void, std::string> tighten_file(const std::filesystem::path& file);

}  // namespace mirel::platform

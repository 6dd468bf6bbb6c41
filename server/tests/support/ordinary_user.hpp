#pragma once
// Running a server's process as an ordinary user when the tests run as root
// (who reads and writes any file): for the tests of refused access.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

namespace mirel::test {

// In the child process before the program starts: when it runs as root, the
// files under `root` (and `root` itself) are given to "nobody" and the
// process becomes that user; otherwise nothing changes. False when it
// cannot become nobody.
inline bool become_ordinary_user(const std::filesystem::path& root) {
  if (::geteuid() != 0) return true;
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) return false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec))
    (void)::chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid);
  return ::chown(root.c_str(), nobody->pw_uid, nobody->pw_gid) == 0 && ::setgroups(0, nullptr) == 0 &&
         ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0;
}

// True when every folder above `path` lets other users through, so an
// ordinary user can reach it (a checkout or temporary folder may be private).
inline bool others_can_reach(const std::filesystem::path& path) {
  for (std::filesystem::path p = std::filesystem::absolute(path).parent_path(); !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    auto perms = std::filesystem::status(p, ec).permissions();
    if (ec || (perms & std::filesystem::perms::others_exec) == std::filesystem::perms::none) return false;
    if (p == p.root_path()) break;
  }
  return true;
}

}  // namespace mirel::test

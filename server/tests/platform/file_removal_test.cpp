/*
 * Checks that files and folders are removed in steps of limited size without harming data still
 * reachable under another name. The tests build sparse files longer than three steps, remove them
 * by path, as a whole folder or through an open descriptor, then look at what is left on disk.
 * Each large file starts with its own short text, so its size and first bytes together tell
 * whether a surviving name still holds the right content.
 */
#include "platform/file_removal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "test_server.hpp"

namespace mirel {
using namespace test;  // TempDir, fs: the support fixtures' names
namespace {

// A file of `bytes` (sparse past its first line): large in size, quick to make.
void make_file(const fs::path& path, std::uint64_t bytes, const std::string& head = "head") {
  { std::ofstream(path) << head; }
  // The stream must be closed before this, or its buffered text would be written after the resize.
  // Growing fills the rest with zero bytes; a size below the head's length cuts the head instead.
  fs::resize_file(path, bytes);
}

// Stops at the first zero byte, which is where the grown part of the file begins.
std::string first_line(const fs::path& path) {
  std::string line;
  std::ifstream in(path);
  std::getline(in, line, '\0');
  return line;
}

// Three full steps and a remainder, so the removal needs several rounds and the last one is a
// partial step.
constexpr std::uint64_t kLarge = platform::kRemovalStepBytes * 3 + 12345;

TEST(FileRemoval, RemovesEachKindOfEntryAndKeepsWhatOtherNamesHold) {
  TempDir dir;
  const fs::path kept = dir.path / "kept";
  make_file(kept, kLarge, "kept");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"small", [](const fs::path& p) { make_file(p, 10); }, true},
      {"large", [](const fs::path& p) { make_file(p, kLarge); }, true},
      // A second name of `kept`: its blocks are that name's too.
      {"hard link", [&](const fs::path& p) { fs::create_hard_link(kept, p); }, true},
      {"symbolic link", [&](const fs::path& p) { fs::create_symlink(kept, p); }, true},
      {"empty folder", [](const fs::path& p) { fs::create_directory(p); }, true},
      {"missing", [](const fs::path&) {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path / "entry";
    c.make(path);
    std::error_code ec;
    EXPECT_EQ(platform::remove_file_in_steps(path, ec), c.removed);
    EXPECT_FALSE(ec) << ec.message();
    // Looks at the entry itself and does not follow it, so a symbolic link left behind would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    // Checked after every case: shortening the file through its hard link or symbolic link would
    // show here.
    EXPECT_EQ(fs::file_size(kept), kLarge);
    EXPECT_EQ(first_line(kept), "kept");
  }
  std::error_code ec;
  fs::create_directory(dir.path / "full");
  make_file(dir.path / "full" / "a", 1);
  EXPECT_FALSE(platform::remove_file_in_steps(dir.path / "full", ec));
  EXPECT_TRUE(ec) << "a folder with entries is not removed";
}

TEST(FileRemoval, AFolderGoesWholeAndALinkOutOfItKeepsItsFile) {
  TempDir dir;
  const fs::path folder = dir.path / "staging";
  fs::create_directories(folder / "images");
  make_file(folder / "ready.db", kLarge);
  make_file(folder / "images" / "a.jpg", 100);
  make_file(folder / "previous.db", kLarge, "previous");
  fs::create_hard_link(folder / "previous.db", dir.path / "snapshot.db");
  std::error_code ec;
  platform::remove_all_in_steps(folder, ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(fs::file_size(dir.path / "snapshot.db"), kLarge);
  EXPECT_EQ(first_line(dir.path / "snapshot.db"), "previous");
  platform::remove_all_in_steps(folder, ec);  // nothing there: nothing to do
  EXPECT_FALSE(ec) << ec.message();
}

TEST(FileRemoval, AnOpenFileIsFreedOnlyOnceNoNameIsLeft) {
  TempDir dir;
  const fs::path copy = dir.path / "copy.db";
  make_file(copy, kLarge, "copy");
  // Still named: only closed.
  platform::release_in_steps(::open(copy.c_str(), O_WRONLY | O_CLOEXEC));
  EXPECT_EQ(fs::file_size(copy), kLarge);
  EXPECT_EQ(first_line(copy), "copy");
  // Renamed over, as the safety copy is by the replaced database.
  const int fd = ::open(copy.c_str(), O_WRONLY | O_CLOEXEC);
  make_file(dir.path / "replacing.db", kLarge, "replacing");
  fs::rename(dir.path / "replacing.db", copy);
  // The duplicate keeps the unnamed file alive after release_in_steps closes its own descriptor,
  // so the size it was cut down to can still be read. The path by now leads to the replacing file.
  const int same = ::dup(fd);
  platform::release_in_steps(fd);
  struct stat left {};
  ASSERT_EQ(::fstat(same, &left), 0);
  EXPECT_LE(static_cast<std::uint64_t>(left.st_size), platform::kRemovalStepBytes) << "freed a step at a time";
  ::close(same);
  EXPECT_EQ(fs::file_size(copy), kLarge);
  EXPECT_EQ(first_line(copy), "replacing");
  platform::release_in_steps(-1);  // a copy that could not be opened
}

}  // namespace
}  // namespace mirel

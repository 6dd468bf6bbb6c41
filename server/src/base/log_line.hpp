#pragma once
// One line of a log on a standard stream, written whole and flushed at once
// so that lines of several threads do not interleave mid-line.
#include <cstdio>
#include <string>
#include <string_view>

namespace mirel {

inline void write_log_line(std::FILE* stream, std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace mirel

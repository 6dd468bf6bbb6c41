// The one benchmark program: `mirel-bench <name> [args]`, `mirel-bench --list`.
#include "bench_registry.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace mirel::bench {
namespace {

// The usage text is kept as a bare pointer, so it must outlive the table; the string literals
// passed through MIREL_BENCH do.
struct Entry {
  const char* usage;
  BenchMain run;
};

// Built on first use: entries register from other files' static initialisers.
std::map<std::string, Entry>& entries() {
  static std::map<std::string, Entry> table;
  return table;
}

void print_list() {
  for (const auto& [name, entry] : entries()) std::printf("%-28s %s\n", name.c_str(), entry.usage);
}

}  // namespace

bool register_bench(const char* name, const char* usage, BenchMain run) {
  // emplace leaves an existing entry as it is and reports false, so a second use of a name is
  // caught here, before main starts.
  if (!entries().emplace(name, Entry{usage, run}).second) {
    std::fprintf(stderr, "mirel-bench: entry '%s' registered twice\n", name);
    std::abort();
  }
  return true;
}

}  // namespace mirel::bench

int main(int argc, char** argv) {
  using namespace mirel::bench;
  if (argc < 2 || std::strcmp(argv[1], "--list") == 0 || std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: mirel-bench <name> [args]\n\n");
    print_list();
    return argc < 2 ? 2 : 0;
  }
  auto it = entries().find(argv[1]);
  if (it == entries().end()) {
    std::fprintf(stderr, "mirel-bench: no entry '%s' (see mirel-bench --list)\n", argv[1]);
    return 2;
  }
  // Shifting by one makes the entry's name its argv[0], so parse_bench_args finds the benchmark's
  // own arguments from index 1.
  return it->second.run(argc - 1, argv + 1);
}

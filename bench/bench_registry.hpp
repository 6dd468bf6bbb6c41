// The entries of the one benchmark program `mirel-bench`.
//
// A benchmark file keeps its own code in a namespace named for it (so
// benchmarks compiled in one unity group never meet) and declares its entry
// at file scope:
//
//   namespace backup_bench { ... int run(int argc, char** argv) { ... } }
//   MIREL_BENCH(backup, "[products] [rounds]: what it measures", backup_bench::run)
//
// `mirel-bench <name> [args]` runs the entry with argv[0] set to its name;
// `mirel-bench --list` prints every entry with its usage line.
#pragma once

namespace mirel::bench {

using BenchMain = int (*)(int argc, char** argv);

// Records an entry; called from static initialisers only. Gives back true
// so it can initialise a namespace-scope constant. A name registered twice
// stops the program at start with a message (a copy-paste slip).
bool register_bench(const char* name, const char* usage, BenchMain run);

}  // namespace mirel::bench

#define MIREL_BENCH_CONCAT2(a, b) a##b
#define MIREL_BENCH_CONCAT(a, b) MIREL_BENCH_CONCAT2(a, b)
#define MIREL_BENCH(name, usage, fn)                                                  \
  namespace {                                                                         \
  [[maybe_unused]] const bool MIREL_BENCH_CONCAT(kBenchEntry_, name) =                \
      ::mirel::bench::register_bench(#name, usage, fn);                               \
  }

#pragma once
// The test hooks' points: places in the server's work where a test harness
// makes it wait (lib/test_hooks.cpp installs the hooks from the environment
// at start-up). They exist only in a build configured with
// -DMIREL_TEST_HOOKS=ON (the test build of scripts/test.sh). In any other
// build, Release included, there is no setter and no hook is kept:
// run_test_hook is an empty inline function, test_hook_function gives an
// empty function, and a MIREL_TEST_SETTING is a constant with no store().
#include <functional>

#ifdef MIREL_TEST_HOOKS
#include <atomic>
#endif

namespace mirel {

enum class TestHook : int {
  PriceUpdateRead,     // a price update, after its read of the products
  ProductImportStart,  // a product import's job, before its first write (no lock held)
  BackupCopy,          // POST /local/backup's copy, once its moment is fixed
  BackupWrite,         // POST /local/backup, once its file's header is written
  SnapshotRead,        // a read on a side reader, once its moment is fixed
  RestoreCopy,         // a restore, between its safety copy and its hold of the data files
  RestoreSwap,         // a restore, holding the data files alone, before it takes the database lock
  KeptTableBuild,      // the build of a missing kept table, before its fill
  RestartCatchUpPass,  // a restart of the log's catch-up pass, once it copied (no lock held)
  Count
};

#ifdef MIREL_TEST_HOOKS

// Installs `hook` at `point` (an empty one removes it). Meant for start-up,
// before the server's threads run; a hook replaced is never freed, as a
// point may be running it.
void set_test_hook(TestHook point, std::function<void()> hook);
// Runs the hook at `point`, when one is set.
void run_test_hook(TestHook point);
// The hook at `point` as a function to hand on (empty when none is set).
std::function<void()> test_hook_function(TestHook point);

// A value the test hooks may replace (an atomic: load() and store()).
#define MIREL_TEST_SETTING(type, name, value) std::atomic<type> name{value}

#else

inline void run_test_hook(TestHook) {}
inline std::function<void()> test_hook_function(TestHook) { return {}; }

// The value of a MIREL_TEST_SETTING where no hook replaces it.
template <class T>
struct FixedTestSetting {
  T value;
  constexpr T load() const { return value; }
};
#define MIREL_TEST_SETTING(type, name, value) constexpr FixedTestSetting<type> name{value}

#endif

}  // namespace mirel

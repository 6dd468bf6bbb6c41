#pragma once
// The derived structures of the modules: indexes the schema document cannot
// declare, tables kept by triggers (day totals, kept counts, the text-index
// mirror, notifications), and one-time backfills of derived columns. Each is
// declared by the module that reads it, beside the statements that name it,
// and handed to the schema sync from the top floor (lib/derived_structures.cpp,
// DERIVED_STRUCTURES), as the listener table is handed to the event bus, so
// the store includes no module.
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

// When the schema sync builds a structure.
enum class DerivedStage : std::uint8_t {
  // Inside the sync's table transaction, after the side storage ("Attrs")
  // exists and before the model tables are reconciled.
  WithTables,
  // After the table transaction has committed and LocalKV exists, outside
  // any transaction (a build that writes opens its own).
  AfterTables,
};

// One entry of the list: `name` for messages; `build` creates what is missing
// or declared otherwise and is idempotent (it runs at every sync); `objects`
// names the tables, indexes and triggers it keeps, which the sync never takes
// for unknown ones (an object that may be absent, such as a shadow table of
// an older declaration, is listed too); `checked` names those that stand
// once it is built, which check_derived_structure looks for.
struct DerivedStructure {
  std::string_view name;
  DerivedStage stage;
  Status (*build)(DbConn& conn);
  std::span<const std::string_view> objects;
  std::span<const std::string_view> checked;
};

// Every module's derived structures, in the order the sync builds them
// within a stage. Defined on the top floor (lib/derived_structures.cpp);
// a constant, ready before any code runs, so tests and benchmarks that sync
// a database without the server build the same structures.
extern const std::span<const DerivedStructure> DERIVED_STRUCTURES;

// Builds the structures of the stage, in list order; the first failure is
// given back. A build that runs past kBuildQuietFor (a kept table built
// from a large shop's rows, at the first open after an upgrade) is told on
// standard error: a line naming it ("Đang dựng <name> ..."), one every
// kBuildProgressEvery while it runs ("Vẫn đang dựng <name>: <n> s") and
// one with its time when it ends ("Đã dựng <name> trong <t> s"); a quick
// build (every build of a new or an up-to-date database) writes nothing.
Status build_derived_structures(DbConn& conn, DerivedStage stage);
inline constexpr std::chrono::milliseconds kBuildQuietFor{1000};
inline constexpr std::chrono::milliseconds kBuildProgressEvery{3000};

// Whether the structure stands: every object of `checked` is in
// sqlite_master. A missing object is an error naming the structure and it.
Status check_derived_structure(DbConn& conn, const DerivedStructure& structure);

}  // namespace mirel

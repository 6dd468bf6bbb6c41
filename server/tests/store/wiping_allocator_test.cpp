// The database library's memory is wiped when freed, and with the wiping
// allocator in place a keyed connection leaves the library's own memory
// security (which locks every block) off.
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "db_fixture.hpp"
#include "store/wiping_allocator.hpp"

namespace mirel::test {
namespace {

// Under AddressSanitizer a freed block waits, poisoned, in the sanitizer's
// quarantine, and reading it is the error the sanitizer exists to report: the
// test lifts the poison for its one look and puts it back. Elsewhere the
// block is read as it lies.
#if defined(__SANITIZE_ADDRESS__)
void open_freed_block(const void* block, int size) { __asan_unpoison_memory_region(block, static_cast<std::size_t>(size)); }
void close_freed_block(const void* block, int size) { __asan_poison_memory_region(block, static_cast<std::size_t>(size)); }
#else
void open_freed_block(const void*, int) {}
void close_freed_block(const void*, int) {}
#endif

TEST(WipingAllocator, FreedBlocksHoldNothingOfWhatTheyHeld) {
  SyncedDb db;  // the library is in use, through the store's own opening
  ASSERT_TRUE(wiping_allocator_installed());
  for (int size : {48, 600, 5000}) {
    auto* block = static_cast<unsigned char*>(sqlite3_malloc(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, static_cast<std::size_t>(size));
    sqlite3_free(block);
    // The C library keeps its own links in the first bytes of a free block;
    // everything after them must be zero. (Reading a freed block is what an
    // attacker with the process's memory would do.)
    open_freed_block(block, size);
    int left = 0;
    for (int i = 32; i < size; ++i) left += block[i] == 0xA5;
    close_freed_block(block, size);
    EXPECT_EQ(left, 0) << size;
  }
  // A block grown past its size moves, and where it was is wiped too; the
  // library is told the size it asked for, never less.
  auto* block = static_cast<unsigned char*>(sqlite3_malloc(600));
  ASSERT_NE(block, nullptr);
  EXPECT_GE(sqlite3_msize(block), 600u);
  std::memset(block, 0xA5, 600);
  auto* grown = static_cast<unsigned char*>(sqlite3_realloc(block, 5000));
  ASSERT_NE(grown, nullptr);
  ASSERT_NE(grown, block);
  EXPECT_GE(sqlite3_msize(grown), 5000u);
  int kept = 0;
  for (int i = 0; i < 600; ++i) kept += grown[i] == 0xA5;
  EXPECT_EQ(kept, 600);
  open_freed_block(block, 600);
  int left = 0;
  for (int i = 32; i < 600; ++i) left += block[i] == 0xA5;
  close_freed_block(block, 600);
  EXPECT_EQ(left, 0);
  sqlite3_free(grown);
  auto on = db.conn.query_text("PRAGMA cipher_memory_security");
  ASSERT_TRUE(on && *on);
  EXPECT_EQ(**on, "0");
}

}  // namespace
}  // namespace mirel::test

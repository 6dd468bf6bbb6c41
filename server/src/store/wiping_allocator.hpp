#pragma once
// The database library's memory, wiped when freed. Every block SQLite (and
// SQLCipher through it: keys, decrypted pages, statement values) allocates is
// overwritten with zeros before it goes back to the C library, so nothing
// that held a key or a decrypted page outlives its use in freed memory.
// Blocks of a page's size (the page caches' pages among them) live in
// mappings left out of core dumps (the page pool, wiping_allocator.cpp).
//
// This is what SQLCipher's own memory security promises too, but it also
// locks every block into memory while it lives (two system calls per block,
// a few thousand per sale) and the kernel splits the heap's memory areas at
// every locked page, until under load the process nears vm.max_map_count.
// The locking was best-effort anyway: past the locked-memory limit of an
// ordinary user (8 MiB on Debian, an eighth of the page cache) it fails
// silently. With this allocator in place, open_encrypted turns SQLCipher's
// memory security off; without it (the library was set up before), on.
#include <cstddef>

namespace mirel {

// Puts the allocator in place, with the library's memory statistics off
// (they serialise every allocation); must run before the library's first use
// (DbConn::open calls it first). Gives whether it is in place, now or from
// an earlier call. Thread-safe; does its work once.
bool install_wiping_allocator();

// Whether install_wiping_allocator succeeded.
bool wiping_allocator_installed();

// `bytes` of fresh zeroed memory in a mapping of its own, left out of core
// dumps (for pages kept deciphered); nullptr when none could be mapped.
// The caller unmaps it.
void* map_out_of_dumps(std::size_t bytes);

}  // namespace mirel

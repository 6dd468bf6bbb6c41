#pragma once
// Room for a text of megabytes in large pages.
//
// A block of a megabyte or more is mapped on its own (lib/server.cpp's
// allocator settings), and every 4 KiB of it that is first written costs a
// page fault: some 2,300 for an answer of 9 MB, a few milliseconds. Where
// the system gives large pages on request (transparent huge pages in
// "madvise" or "always" mode), the block's whole 2 MiB pieces are asked for
// in large pages, one fault each; elsewhere the advice is ignored. Room
// never written is never given memory in either case.
#include <cstddef>
#include <string>

namespace mirel::platform {

// Reserves room for `bytes` in `text` (as std::string::reserve) and asks for
// the block's whole 2 MiB pieces in large pages. Best-effort: the advice
// refused changes nothing but the faults.
void reserve_in_large_pages(std::string& text, std::size_t bytes);

}  // namespace mirel::platform

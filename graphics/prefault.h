// Faulting a fresh buffer's pages in with one call. A buffer that is
// about to be written whole (the frame, the deflate window) otherwise
// takes a page fault every 4 KiB on first touch, and on the virtual
// machines the program is often run on each fault costs microseconds;
// populating the pages in one call costs little more than half as much.
#pragma once

#include <cstddef>

namespace graphics {

// Populates, writable, the whole pages inside [start, start + bytes) when
// they are at least 64 KiB: a smaller buffer (a test's frame, a glyph's
// scratch) comes from the heap, mostly from pages already in use. A hint
// only: where the kernel cannot (before Linux 5.14), nothing happens.
void prefault(void* start, std::size_t bytes);

}  // namespace graphics

#include "graphics/prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace graphics {

void prefault(void* start, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  if (bytes < 64 * 1024) return;
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t end = (begin + bytes) & ~(page - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)start;
  (void)bytes;
#endif
}

}  // namespace graphics

#include "graphics/prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace graphics {

void prefault(void* start, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  constexpr std::size_t kSmallest = std::size_t{64} * 1024;
  if (bytes < kSmallest) return;
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // The whole pages inside: up from the start, down from the end.
  auto* const begin = static_cast<std::uint8_t*>(start);
  const std::size_t at = reinterpret_cast<std::uintptr_t>(begin) % page;
  std::uint8_t* const first = begin + (at == 0 ? 0 : page - at);
  std::uint8_t* const end = begin + bytes - (at + bytes) % page;
  if (end > first) madvise(first, static_cast<std::size_t>(end - first), MADV_POPULATE_WRITE);
#else
  (void)start;
  (void)bytes;
#endif
}

}  // namespace graphics

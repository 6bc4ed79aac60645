// The process's one glyph-mask cache and its mutex.
#include "graphics/text/mask_cache.h"

namespace graphics::text_detail {

MaskCache& mask_cache() {
  static MaskCache cache;
  return cache;
}

std::mutex& cache_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace graphics::text_detail

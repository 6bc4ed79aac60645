// The matcher's fixed distances, chosen from the row width.
#include "graphics/formats/deflate/matcher.h"

#include <algorithm>

namespace graphics::deflate_detail {

Matcher::Matcher(int width) {
  // Distance 1 catches runs; one to eight rows up, repeated rows and
  // hatching of those periods; a row up one pixel either side, slanted
  // hatching. The cheapest distance comes first, as it wins ties.
  const int s = width + 1;
  for (int d : {1, s, s - 1, s + 1, 2 * s, 3 * s, 4 * s, 5 * s, 6 * s, 7 * s, 8 * s})
    if (d >= 1 && d <= kWindow &&
        std::find(fixed_.begin(), fixed_.begin() + fixed_count_, d) ==
            fixed_.begin() + fixed_count_)
      fixed_[static_cast<std::size_t>(fixed_count_++)] = d;
}

}  // namespace graphics::deflate_detail

// The matcher's fixed distances, chosen from the row width.
#include "graphics/formats/deflate/matcher.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace graphics::deflate_detail {

void Matcher::reset(int width, std::size_t stream) {
  capacity_ = static_cast<int>(std::min<std::size_t>(kBuffer, stream));
  if (capacity_ > allocated_) {
    window_ =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(capacity_) + 4);
    allocated_ = capacity_;
  }
  // The bytes past a whole stream read as zeros, as past any other.
  std::memset(window_.get() + capacity_, 0, 4);
  std::fill(head_.begin(), head_.end(), 0);
  filled_ = 0;
  base_ = 0;
  fixed_count_ = 0;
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

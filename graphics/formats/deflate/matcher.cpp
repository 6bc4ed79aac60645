// The matcher's fixed distances, chosen from the row width.
#include "graphics/formats/deflate/matcher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "graphics/prefault.h"

namespace graphics::deflate_detail {

void Matcher::reset(int width, std::size_t stream) {
  capacity_ = static_cast<int>(std::min<std::size_t>(kBuffer, stream));
  if (capacity_ > allocated_) {
    window_ =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(capacity_) + 4);
    prefault(window_.get(), static_cast<std::size_t>(capacity_) + 4);  // written whole
    allocated_ = capacity_;
  }
  data_ = window_.get();
  // The bytes past a whole stream read as zeros, as past any other.
  std::memset(window_.get() + capacity_, 0, 4);
  begin(width);
}

void Matcher::reset_over(int width, const std::uint8_t* bytes, int n) {
  data_ = bytes;
  capacity_ = n;
  begin(width);
  filled_ = n;
}

void Matcher::begin(int width) {
  std::fill(head_.begin(), head_.end(), 0);
  filled_ = 0;
  base_ = 0;
  fixed_count_ = 0;
  // Distance 1 catches runs; one, two, four and eight rows up, repeated
  // rows and the fill patterns' periods (4 and 8 rows); five rows up, rows
  // repeating with an odd period, which the one-entry hash loses; a row up
  // one pixel either side, slanted hatching. Three, six and seven rows up
  // cost a probe each and saved under 1 % of the typical files. The
  // cheapest distance comes first, as it wins ties.
  const int s = width + 1;
  const std::array<int, kFixed> candidates = {1, s, s - 1, s + 1, 2 * s, 4 * s, 5 * s, 8 * s};
  for (int d : candidates)
    if (d >= 1 && d <= kWindow &&
        std::find(fixed_.begin(), fixed_.begin() + fixed_count_, d) ==
            fixed_.begin() + fixed_count_)
      fixed_[static_cast<std::size_t>(fixed_count_++)] = d;
  std::fill(fixed_.begin() + fixed_count_, fixed_.end(), 0);
  fixed_used_ = (1u << fixed_count_) - 1;
  fixed_reach_ = *std::max_element(fixed_.begin(), fixed_.end());
}

}  // namespace graphics::deflate_detail

// What every text file shares: the size clamp and sums that saturate, so
// that no position or text length can overflow. Internal to graphics/text.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

namespace graphics::text_detail {

inline int clamp_size(int size) { return std::clamp(size, 1, 10); }

// Sums that saturate.
inline int to_int(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}
inline int add(int a, int b) { return to_int(std::int64_t{a} + b); }

}  // namespace graphics::text_detail

// Integer to text, as the classic itoa, but into a buffer whose size the
// compiler checks, so no number can overflow it.
#pragma once

#include <cstddef>

namespace graphics {

// Enough for any 64-bit value in radix 2 with a sign and the terminator.
inline constexpr std::size_t kItoaSize = 66;

namespace detail {
char* itoa_into(long long value, char* out, std::size_t size, int radix);
}

// Writes value in radix (2..36; any other radix means 10), lower-case digits,
// a leading '-' when negative, NUL-terminated. Returns buffer.
template <std::size_t N>
char* itoa(long long value, char (&buffer)[N], int radix) {
  static_assert(N >= kItoaSize, "itoa needs a buffer of kItoaSize characters");
  return detail::itoa_into(value, buffer, N, radix);
}

}  // namespace graphics

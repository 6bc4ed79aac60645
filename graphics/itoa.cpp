#include "graphics/itoa.h"

namespace graphics::detail {

char* itoa_into(long long value, char* out, std::size_t size, int radix) {
  if (size == 0) return out;
  if (radix < 2 || radix > 36) radix = 10;
  // The magnitude in unsigned arithmetic, so LLONG_MIN needs no special case.
  unsigned long long magnitude = static_cast<unsigned long long>(value);
  if (value < 0) magnitude = 0 - magnitude;
  char reversed[kItoaSize];
  std::size_t n = 0;
  do {
    reversed[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % radix];
    magnitude /= radix;
  } while (magnitude != 0);
  if (value < 0) reversed[n++] = '-';
  // A short buffer keeps the leading characters; itoa() rules that out.
  std::size_t len = 0;
  while (n > 0 && len + 1 < size) out[len++] = reversed[--n];
  out[len] = '\0';
  return out;
}

}  // namespace graphics::detail

// Adler-32 by 16-byte blocks: SSE2 sums each block's bytes and their
// weighted sum in vector registers, and the modulo is taken once a chunk
// short enough that no lane can overflow. About five times as fast as
// zlib's byte loop on a chart's rows.
#include "graphics/formats/deflate/adler.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace graphics::deflate_detail {
namespace {

// The most bytes before b can leave 32 bits (zlib's NMAX), a multiple of 16.
constexpr std::size_t kChunk = 5552;

#if defined(__SSE2__)
std::uint32_t sum_lanes(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}
#endif

// The part of n bytes at p; with Copy, each 16 bytes are stored to out as
// they are summed, so that a copy and its checksum take one pass.
template <bool Copy>
Adler32::Part sum(const std::uint8_t* p, std::size_t n, [[maybe_unused]] std::uint8_t* out) {
  std::uint64_t a = 0, b = 0;
  const std::size_t total = n;
  while (n > 0) {
    const std::size_t m = std::min(n, kChunk);
    std::size_t i = 0;
#if defined(__SSE2__)
    if (m >= 16) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i w_lo = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i w_hi = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      __m128i sums = zero, prior = zero, weighted = zero;
      for (; i + 16 <= m; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if constexpr (Copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), x);
        // prior: each earlier block's sum once per block since, so that
        // the block sums get their weight (16 a block) at the end.
        prior = _mm_add_epi32(prior, sums);
        sums = _mm_add_epi32(sums, _mm_sad_epu8(x, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), w_lo));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), w_hi));
      }
      // The i bytes so far move b by i times the a before them.
      b += i * a + 16 * std::uint64_t{sum_lanes(prior)} + sum_lanes(weighted);
      a += sum_lanes(sums);
    }
#endif
    for (; i < m; ++i) {
      if constexpr (Copy) out[i] = p[i];
      a += p[i];
      b += a;
    }
    a %= Adler32::kMod;
    b %= Adler32::kMod;
    p += m;
    if constexpr (Copy) out += m;
    n -= m;
  }
  return {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), total};
}

}  // namespace

Adler32::Part Adler32::part(const std::uint8_t* p, std::size_t n) {
  return sum<false>(p, n, nullptr);
}

Adler32::Part Adler32::copy_part(std::uint8_t* out, const std::uint8_t* p, std::size_t n) {
  return sum<true>(p, n, out);
}

}  // namespace graphics::deflate_detail

// Huffman code lengths limited to 15 bits (package-merge), canonical codes,
// and a block of tokens written with them or with the fixed codes.
#include "graphics/formats/deflate/huffman.h"

#include <algorithm>
#include <cassert>
#include <span>

#include "graphics/formats/deflate/deflate.h"

namespace graphics {

namespace detail {

std::vector<std::uint8_t> huffman_lengths(std::span<const std::uint32_t> freqs, int limit) {
  assert(freqs.size() >= 2 && freqs.size() <= (std::size_t{1} << limit));
  std::vector<std::uint8_t> lengths(freqs.size(), 0);
  std::vector<int> used;
  for (std::size_t s = 0; s < freqs.size(); ++s)
    if (freqs[s] != 0) used.push_back(static_cast<int>(s));
  if (used.size() < 2) {
    // A lone code would be incomplete, which some decoders refuse.
    int first = used.empty() ? 0 : used[0];
    lengths[static_cast<std::size_t>(first)] = 1;
    lengths[first == 0 ? 1 : 0] = 1;
    return lengths;
  }
  std::stable_sort(used.begin(), used.end(), [&](int a, int b) {
    return freqs[static_cast<std::size_t>(a)] < freqs[static_cast<std::size_t>(b)];
  });
  const std::size_t n = used.size();

  // Level 0 holds the leaves; each further level merges the leaves with the
  // pairs of the level below, keeping the 2n - 2 cheapest items (no more
  // are ever taken). leaf[l * cap + i] says whether item i of level l is a
  // leaf, which is all the walk back down needs.
  const std::size_t cap = 2 * n - 2;
  std::vector<std::uint64_t> weight(n);
  for (std::size_t i = 0; i < n; ++i) weight[i] = freqs[static_cast<std::size_t>(used[i])];
  std::vector<std::uint8_t> leaf(static_cast<std::size_t>(limit) * cap, 1);
  std::vector<std::uint64_t> below(weight.begin(), weight.begin() + std::min(n, cap));
  std::vector<std::uint64_t> level;
  level.reserve(cap);
  for (int l = 1; l < limit; ++l) {
    level.clear();
    std::uint8_t* kinds = leaf.data() + static_cast<std::size_t>(l) * cap;
    std::size_t li = 0, pi = 0;
    const std::size_t pairs = below.size() / 2;
    while (level.size() < cap && (li < n || pi < pairs)) {
      const std::uint64_t pair = pi < pairs ? below[2 * pi] + below[2 * pi + 1] : 0;
      const bool take_leaf = li < n && (pi == pairs || weight[li] <= pair);
      kinds[level.size()] = take_leaf ? 1 : 0;
      if (take_leaf) {
        level.push_back(weight[li++]);
      } else {
        level.push_back(pair);
        ++pi;
      }
    }
    below.swap(level);
  }

  // The 2n - 2 cheapest items of the top level; every leaf in them is one
  // bit of that symbol's length, every pair stands for two items below.
  std::size_t take = cap;
  for (int l = limit - 1; l >= 0; --l) {
    const std::uint8_t* kinds = leaf.data() + static_cast<std::size_t>(l) * cap;
    const std::size_t leaves =
        static_cast<std::size_t>(std::count(kinds, kinds + take, std::uint8_t{1}));
    // Leaves enter every level in the same order, so they are a prefix.
    for (std::size_t i = 0; i < leaves; ++i) ++lengths[static_cast<std::size_t>(used[i])];
    take = 2 * (take - leaves);
  }
  return lengths;
}

}  // namespace detail

namespace deflate_detail {
namespace {

constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                     4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                     9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order code-length code lengths are sent in (RFC 1951, 3.2.7).
constexpr std::array<std::uint8_t, kCodeLenCodes> kCodeLenOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Canonical codes for the lengths (RFC 1951, 3.2.2), bit-reversed because
// the writer sends the least significant bit first.
template <std::size_t N>
void assign_codes(const std::vector<std::uint8_t>& lengths, std::array<std::uint16_t, N>& codes) {
  std::array<int, 16> count{};
  for (std::uint8_t len : lengths) ++count[len];
  count[0] = 0;
  std::array<int, 16> next{};
  int code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    int c = next[len]++;
    int reversed = 0;
    for (int b = 0; b < len; ++b, c >>= 1) reversed = reversed << 1 | (c & 1);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
}

// The lit/len and distance code lengths as sent: runs of zeros and repeats
// folded into codes 16-18 (RFC 1951, 3.2.7).
struct CodeLengthRun {
  std::uint8_t symbol;  // 0..18
  std::uint8_t extra;   // the repeat count's extra bits' value
};

std::vector<CodeLengthRun> fold_lengths(const std::vector<std::uint8_t>& seq) {
  std::vector<CodeLengthRun> out;
  for (std::size_t i = 0; i < seq.size();) {
    const std::uint8_t v = seq[i];
    std::size_t run = 1;
    while (i + run < seq.size() && seq[i + run] == v) ++run;
    i += run;
    if (v == 0) {
      for (; run >= 11; run -= std::min<std::size_t>(run, 138))
        out.push_back({18, static_cast<std::uint8_t>(std::min<std::size_t>(run, 138) - 11)});
      if (run >= 3) {
        out.push_back({17, static_cast<std::uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      out.push_back({v, 0});
      --run;
      for (; run >= 3; run -= std::min<std::size_t>(run, 6))
        out.push_back({16, static_cast<std::uint8_t>(std::min<std::size_t>(run, 6) - 3)});
    }
    for (; run > 0; --run) out.push_back({v, 0});
  }
  return out;
}

constexpr int code_length_extra(int symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : 7; }

// Fixed-code lengths (RFC 1951, 3.2.6), for blocks too small to pay for a
// code table.
int fixed_litlen_length(int symbol) {
  return symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
}

}  // namespace

void BlockCoder::write_block(bool final) {
  ++litlen_freq_[kEndOfBlock];
  std::vector<std::uint8_t> litlen = graphics::detail::huffman_lengths(litlen_freq_, 15);
  std::vector<std::uint8_t> dist = graphics::detail::huffman_lengths(dist_freq_, 15);

  int hlit = kLitLenCodes;
  while (hlit > 257 && litlen[static_cast<std::size_t>(hlit - 1)] == 0) --hlit;
  int hdist = kDistCodes;
  while (hdist > 1 && dist[static_cast<std::size_t>(hdist - 1)] == 0) --hdist;
  std::vector<std::uint8_t> seq(litlen.begin(), litlen.begin() + hlit);
  seq.insert(seq.end(), dist.begin(), dist.begin() + hdist);
  const std::vector<CodeLengthRun> runs = fold_lengths(seq);
  std::array<std::uint32_t, kCodeLenCodes> cl_freq{};
  for (const CodeLengthRun& r : runs) ++cl_freq[r.symbol];
  const std::vector<std::uint8_t> cl = graphics::detail::huffman_lengths(cl_freq, 7);
  int hclen = kCodeLenCodes;
  while (hclen > 4 && cl[kCodeLenOrder[static_cast<std::size_t>(hclen - 1)]] == 0) --hclen;

  // Extra bits cost the same either way, so only the codes are compared.
  std::uint64_t dynamic_bits = 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(hclen);
  for (const CodeLengthRun& r : runs)
    dynamic_bits += cl[r.symbol] + (r.symbol >= 16 ? code_length_extra(r.symbol) : 0);
  std::uint64_t fixed_bits = 0;
  for (int s = 0; s < kLitLenCodes; ++s) {
    const std::uint64_t f = litlen_freq_[static_cast<std::size_t>(s)];
    dynamic_bits += f * litlen[static_cast<std::size_t>(s)];
    fixed_bits += f * static_cast<std::uint64_t>(fixed_litlen_length(s));
  }
  for (int s = 0; s < kDistCodes; ++s) {
    const std::uint64_t f = dist_freq_[static_cast<std::size_t>(s)];
    dynamic_bits += f * dist[static_cast<std::size_t>(s)];
    fixed_bits += f * 5;
  }

  bits_.put(final ? 1 : 0, 1);
  if (fixed_bits <= dynamic_bits) {
    bits_.put(1, 2);
    static const std::vector<std::uint8_t> kFixedLitLen = [] {
      std::vector<std::uint8_t> v(kLitLenCodes + 2);
      for (std::size_t s = 0; s < v.size(); ++s)
        v[s] = static_cast<std::uint8_t>(fixed_litlen_length(static_cast<int>(s)));
      return v;
    }();
    static const std::vector<std::uint8_t> kFixedDist(32, 5);
    emit_tokens(kFixedLitLen, kFixedDist);
  } else {
    bits_.put(2, 2);
    bits_.put(static_cast<std::uint32_t>(hlit - 257), 5);
    bits_.put(static_cast<std::uint32_t>(hdist - 1), 5);
    bits_.put(static_cast<std::uint32_t>(hclen - 4), 4);
    for (int i = 0; i < hclen; ++i) bits_.put(cl[kCodeLenOrder[static_cast<std::size_t>(i)]], 3);
    std::array<std::uint16_t, kCodeLenCodes> cl_codes{};
    assign_codes(cl, cl_codes);
    for (const CodeLengthRun& r : runs) {
      bits_.put(cl_codes[r.symbol], cl[r.symbol]);
      if (r.symbol >= 16) bits_.put(r.extra, code_length_extra(r.symbol));
    }
    emit_tokens(litlen, dist);
  }
  tokens_.clear();
  litlen_freq_.fill(0);
  dist_freq_.fill(0);
}

void BlockCoder::emit_tokens(const std::vector<std::uint8_t>& litlen,
                             const std::vector<std::uint8_t>& dist) {
  std::array<std::uint16_t, kLitLenCodes + 2> lcodes{};
  std::array<std::uint16_t, 32> dcodes{};
  assign_codes(litlen, lcodes);
  assign_codes(dist, dcodes);
  for (Token t : tokens_) {
    const int d = static_cast<int>(t & 0xFFFF);
    const int value = static_cast<int>(t >> 16);
    if (d == 0) {
      bits_.put(lcodes[static_cast<std::size_t>(value)], litlen[static_cast<std::size_t>(value)]);
      continue;
    }
    const int lc = kLengthCode[value];
    const std::size_t ls = 257 + static_cast<std::size_t>(lc);
    bits_.put(lcodes[ls] | (static_cast<std::uint32_t>(value - kLengthBase[lc]) << litlen[ls]),
              litlen[ls] + kLengthExtra[lc]);
    const int dc = dist_code(d);
    const std::size_t ds = static_cast<std::size_t>(dc);
    bits_.put(dcodes[ds] | (static_cast<std::uint32_t>(d - kDistBase[ds]) << dist[ds]),
              dist[ds] + kDistExtra[ds]);
  }
  bits_.put(lcodes[kEndOfBlock], litlen[kEndOfBlock]);
}

}  // namespace deflate_detail
}  // namespace graphics

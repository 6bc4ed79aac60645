// Feeds the deflate encoder pictures of any size, stride and content and
// checks, with zlib as the judge:
//   - the stream inflates, header, Adler-32 and all, to exactly the PNG
//     scanlines (filter byte 0, then the row) and nothing follows it;
//   - it is never longer than the fixed code would make the bytes as
//     literals, the worst the block choice may do;
//   - no byte outside the rows is read: the padding of each row holds a
//     byte the rows do not start with, and the pixels are an exact-size heap
//     block, so a read past the last row is caught by AddressSanitizer.
// Random bytes alone rarely make what the encoder looks for, so the input
// may instead describe the picture: runs, copies of a row up to eight rows
// up, copies shifted by a few pixels, copies from anywhere earlier, small
// palettes and seeded noise (long enough to fill several blocks).
// Inputs of the other kind give huffman_lengths fuzzed frequencies and a
// limit, and check that the lengths form a complete prefix code within the
// limit that costs no more than a plain Huffman code when one fits.
#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <queue>
#include <vector>

#include "graphics/formats/deflate/deflate.h"

namespace {

[[noreturn]] void broken(const char* what, long long detail) {
  std::fprintf(stderr, "deflate invariant broken: %s (%lld)\n", what, detail);
  std::abort();
}

// Pixels of one picture: row y at y * stride, the last row only width long.
struct Picture {
  int width = 0, height = 0;
  std::ptrdiff_t stride = 0;
  std::vector<std::uint8_t> bytes;

  std::uint8_t* row(int y) { return bytes.data() + static_cast<std::ptrdiff_t>(y) * stride; }
  // The i-th pixel in reading order, as the scanlines hold them.
  std::uint8_t& at(long long i) { return row(static_cast<int>(i / width))[i % width]; }
};

// A cheap deterministic generator (xorshift32) for noise the input seeds:
// a few input bytes stand for a long stretch of literals.
struct Noise {
  std::uint32_t state;
  std::uint8_t mask;
  std::uint8_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<std::uint8_t>(state >> 11) & mask;
  }
};

Noise noise(FuzzedDataProvider& in) {
  const std::uint32_t seed = in.ConsumeIntegral<std::uint32_t>() | 1u;  // never the fixed point 0
  const int bits = in.ConsumeIntegralInRange(1, 8);
  return {seed, static_cast<std::uint8_t>((1u << bits) - 1)};
}

// Fills row y from one row up to eight rows above, shifted by shift pixels
// (the vacated ones get edge); rows above the top count as all edge.
void copy_up(Picture& p, int y, int up, int shift, std::uint8_t edge) {
  std::uint8_t* dst = p.row(y);
  if (up > y) {
    std::memset(dst, edge, static_cast<std::size_t>(p.width));
    return;
  }
  const std::uint8_t* src = p.row(y - up);
  for (int x = 0; x < p.width; ++x) {
    const int from = x - shift;
    dst[x] = from >= 0 && from < p.width ? src[from] : edge;
  }
}

// A row made of pieces of different kinds.
void pieces(FuzzedDataProvider& in, Picture& p, int y) {
  for (int x = 0; x < p.width;) {
    const int left = p.width - x;
    const int len = in.ConsumeBool() ? in.ConsumeIntegralInRange(1, std::min(left, 16))
                                     : in.ConsumeIntegralInRange(1, left);
    std::uint8_t* dst = p.row(y) + x;
    switch (in.ConsumeIntegralInRange(0, 4)) {
      case 0:
        std::memset(dst, in.ConsumeIntegral<std::uint8_t>(), static_cast<std::size_t>(len));
        break;
      case 1: {
        // Colour indices 0..15, two to an input byte.
        std::uint8_t byte = 0;
        for (int i = 0; i < len; ++i) {
          if (i % 2 == 0) byte = in.ConsumeIntegral<std::uint8_t>();
          dst[i] = i % 2 == 0 ? byte & 15 : byte >> 4;
        }
        break;
      }
      case 2: {
        // A copy from anywhere before, overlapping like an LZ77 match.
        const long long here = static_cast<long long>(y) * p.width + x;
        if (here == 0) {
          std::memset(dst, 0, static_cast<std::size_t>(len));
          break;
        }
        const long long dist = in.ConsumeBool()
                                   ? in.ConsumeIntegralInRange<long long>(1, std::min(here, 300LL))
                                   : in.ConsumeIntegralInRange<long long>(1, here);
        for (int i = 0; i < len; ++i) p.at(here + i) = p.at(here + i - dist);
        break;
      }
      case 3: {
        Noise n = noise(in);
        for (int i = 0; i < len; ++i) dst[i] = n.next();
        break;
      }
      default: {
        const std::vector<std::uint8_t> raw = in.ConsumeBytes<std::uint8_t>(len);
        for (int i = 0; i < len; ++i) dst[i] = raw.empty() ? 0 : raw[i % raw.size()];
        break;
      }
    }
    x += len;
  }
}

// Structured rows: each step picks a way to make rows and how many rows
// it makes. Once the input runs out every row repeats the one above, so
// small inputs still make tall pictures cheaply.
void describe(FuzzedDataProvider& in, Picture& p) {
  for (int y = 0; y < p.height;) {
    const int kind = in.ConsumeIntegralInRange(0, 5);
    const int count = std::min(p.height - y, in.ConsumeIntegralInRange(1, 64));
    Noise n{};
    if (kind == 4) n = noise(in);
    const int up = in.ConsumeIntegralInRange(1, 8);
    const int shift = kind == 1 ? in.ConsumeIntegralInRange(-3, 3) : 0;
    const std::uint8_t edge = in.ConsumeIntegral<std::uint8_t>();
    for (int r = 0; r < count; ++r, ++y) {
      switch (kind) {
        case 0:
        case 1:
          copy_up(p, y, up, shift, edge);
          break;
        case 2: {
          // A repeat with a few pixels changed: matches broken off early.
          copy_up(p, y, up, 0, edge);
          const int changes = in.ConsumeIntegralInRange(0, 8);
          for (int c = 0; c < changes; ++c)
            p.row(y)[in.ConsumeIntegralInRange(0, p.width - 1)] =
                in.ConsumeIntegral<std::uint8_t>();
          break;
        }
        case 3:
          pieces(in, p, y);
          break;
        case 4:
          for (int x = 0; x < p.width; ++x) p.row(y)[x] = n.next();
          break;
        default: {
          const std::vector<std::uint8_t> raw = in.ConsumeBytes<std::uint8_t>(p.width);
          for (int x = 0; x < p.width; ++x) p.row(y)[x] = raw.empty() ? edge : raw[x % raw.size()];
          break;
        }
      }
    }
  }
}

void check_deflate(FuzzedDataProvider& in) {
  Picture p;
  // Mostly up to the screen's size; now and then rows wide enough that
  // eight of them no longer fit in the window.
  const bool wide = in.ConsumeIntegralInRange(0, 15) == 0;
  p.width = wide ? in.ConsumeIntegralInRange(701, 6000) : in.ConsumeIntegralInRange(1, 700);
  p.height = std::min(in.ConsumeIntegralInRange(1, 500), 350000 / p.width);
  p.stride = p.width + (in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 3)
                                         : in.ConsumeIntegralInRange(0, 64));
  const bool raw = in.ConsumeIntegralInRange(0, 3) == 0;
  // At most 350,000 pixels in at most about 382 KB: each run stays quick.
  const std::size_t size =
      static_cast<std::size_t>(p.height - 1) * static_cast<std::size_t>(p.stride) +
      static_cast<std::size_t>(p.width);
  // Padding a byte apart from what the rows start with shows up if read.
  p.bytes.assign(size, 0);
  if (raw) {
    // The rest of the input as the pixels, over and over.
    const std::vector<std::uint8_t> data = in.ConsumeRemainingBytes<std::uint8_t>();
    std::size_t k = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x, ++k) p.row(y)[x] = data.empty() ? 0 : data[k % data.size()];
  } else {
    describe(in, p);
  }
  const std::uint8_t pad = static_cast<std::uint8_t>(p.row(0)[0] ^ 0x5A);
  for (int y = 0; y + 1 < p.height; ++y)
    std::memset(p.row(y) + p.width, pad, static_cast<std::size_t>(p.stride - p.width));

  std::vector<std::uint8_t> expected;
  expected.reserve(static_cast<std::size_t>(p.height) * static_cast<std::size_t>(p.width + 1));
  for (int y = 0; y < p.height; ++y) {
    expected.push_back(0);
    expected.insert(expected.end(), p.row(y), p.row(y) + p.width);
  }

  const std::vector<std::uint8_t> stream =
      graphics::deflate_scanlines(p.bytes.data(), p.width, p.height, p.stride);

  // One byte more than expected, so that a stream giving too much fails.
  std::vector<std::uint8_t> out(expected.size() + 1);
  uLongf out_size = out.size();
  uLong used = stream.size();
  const int rc = uncompress2(out.data(), &out_size, stream.data(), &used);
  if (rc != Z_OK) broken("zlib cannot inflate the stream", rc);
  if (used != stream.size())
    broken("bytes after the end of the stream", static_cast<long long>(stream.size() - used));
  if (out_size != expected.size())
    broken("inflated size differs", static_cast<long long>(out_size));
  const auto diff = std::mismatch(expected.begin(), expected.end(), out.begin());
  if (diff.first != expected.end())
    broken("inflated bytes differ at", static_cast<long long>(diff.first - expected.begin()));

  // The fixed code spends at most 9 bits a byte (a literal; any match is
  // cheaper per byte), plus 3 header and 7 end bits a block of 16384
  // tokens; the zlib header and Adler-32 add 6 bytes.
  const std::uint64_t n = expected.size();
  const std::uint64_t blocks = n / 16384 + 1;
  const std::uint64_t bound = 6 + (9 * n + 10 * blocks + 7) / 8;
  if (stream.size() > bound) broken("stream longer than fixed-code literals", stream.size());
}

// Total cost of a plain Huffman code and its depth, ties going to the
// shallower subtree so that the depth is the least any such code has.
struct Plain {
  std::uint64_t cost = 0;
  int depth = 0;
};

Plain plain_huffman(const std::vector<std::uint32_t>& freqs) {
  using Node = std::pair<std::uint64_t, int>;  // weight, depth
  std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
  for (std::uint32_t f : freqs)
    if (f != 0) queue.push({f, 0});
  Plain plain;
  while (queue.size() > 1) {
    const Node a = queue.top();
    queue.pop();
    const Node b = queue.top();
    queue.pop();
    // Every merge adds one bit to each symbol below it.
    plain.cost += a.first + b.first;
    queue.push({a.first + b.first, std::max(a.second, b.second) + 1});
  }
  if (!queue.empty()) plain.depth = queue.top().second;
  return plain;
}

void check_huffman(FuzzedDataProvider& in) {
  const int limit = in.ConsumeIntegralInRange(1, 15);
  const int most = std::min(1 << limit, 320);
  const int size = in.ConsumeIntegralInRange(2, most);
  std::vector<std::uint32_t> freqs(static_cast<std::size_t>(size));
  for (std::size_t s = 0; s < freqs.size(); ++s) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
      case 0:
        freqs[s] = 0;
        break;
      case 1:
        freqs[s] = in.ConsumeIntegralInRange<std::uint32_t>(1, 16);
        break;
      case 2:
        freqs[s] = in.ConsumeIntegral<std::uint32_t>();
        break;
      default: {
        // Growing like Fibonacci, which makes the deepest plain codes.
        const std::uint64_t a = s >= 1 ? freqs[s - 1] : 1;
        const std::uint64_t b = s >= 2 ? freqs[s - 2] : 0;
        freqs[s] = static_cast<std::uint32_t>(std::min<std::uint64_t>(a + b, 0xFFFFFFFFu));
        break;
      }
    }
  }

  const std::vector<std::uint8_t> lengths = graphics::detail::huffman_lengths(freqs, limit);
  if (lengths.size() != freqs.size()) broken("lengths for a different number of symbols", size);
  int used = 0, coded = 0;
  std::uint64_t kraft = 0, cost = 0;
  for (std::size_t s = 0; s < freqs.size(); ++s) {
    const int len = lengths[s];
    if (len > limit) broken("length over the limit", len);
    if (freqs[s] != 0) {
      ++used;
      if (len == 0) broken("a used symbol has no code", static_cast<long long>(s));
    }
    if (len != 0) {
      ++coded;
      kraft += std::uint64_t{1} << (limit - len);
    }
    cost += std::uint64_t{freqs[s]} * static_cast<std::uint64_t>(len);
  }
  // Kraft sum in units of 2^-limit: always exactly 1, since even with one
  // or no used symbol two one-bit codes keep the code complete.
  if (kraft != std::uint64_t{1} << limit) broken("not a complete prefix code", kraft);
  if (used >= 2 && coded != used) broken("an unused symbol has a code", coded - used);
  if (used < 2 && coded != 2) broken("not two one-bit codes", coded);

  if (used >= 2) {
    const Plain plain = plain_huffman(freqs);
    if (cost < plain.cost) broken("cheaper than a Huffman code", static_cast<long long>(cost));
    if (plain.depth <= limit && cost != plain.cost)
      broken("dearer than a Huffman code that fits", static_cast<long long>(cost - plain.cost));
    // A code any cheaper would give a likelier symbol no longer a length.
    for (std::size_t a = 0; a < freqs.size(); ++a)
      for (std::size_t b = 0; b < freqs.size(); ++b)
        if (freqs[a] > freqs[b] && freqs[b] != 0 && lengths[a] > lengths[b])
          broken("a likelier symbol has the longer code", static_cast<long long>(a));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeIntegralInRange(0, 3) == 0) {
    check_huffman(in);
  } else {
    check_deflate(in);
  }
  return 0;
}

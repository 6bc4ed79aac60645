#include "graphics/formats/deflate/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/formats/deflate/adler.h"

namespace graphics {
namespace {

// What PNG's IDAT data inflates to: each row behind a filter byte of 0.
std::vector<std::uint8_t> scanlines(const Framebuffer& frame) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < frame.height(); ++y) {
    out.push_back(0);
    out.insert(out.end(), frame.row(y), frame.row(y) + frame.width());
  }
  return out;
}

// Inflates with zlib, which also checks the header and the Adler-32.
// Fails unless the stream gives exactly expected.size() bytes.
testing::AssertionResult inflates_to(const std::vector<std::uint8_t>& stream,
                                     const std::vector<std::uint8_t>& expected) {
  std::vector<std::uint8_t> out(expected.size() + 1);
  uLongf size = out.size();
  const int rc = uncompress(out.data(), &size, stream.data(), stream.size());
  if (rc != Z_OK) return testing::AssertionFailure() << "uncompress returned " << rc;
  out.resize(size);
  if (out.size() != expected.size())
    return testing::AssertionFailure() << out.size() << " bytes, expected " << expected.size();
  const auto diff = std::mismatch(out.begin(), out.end(), expected.begin());
  if (diff.first != out.end())
    return testing::AssertionFailure() << "first difference at byte " << (diff.first - out.begin());
  return testing::AssertionSuccess();
}

std::size_t zlib_default_size(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out(compressBound(data.size()));
  uLongf size = out.size();
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 6), Z_OK);
  return size;
}

void fill_random(Framebuffer& frame, unsigned seed, int values) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, values - 1);
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) frame.row(y)[x] = static_cast<std::uint8_t>(pick(rng));
}

// Runs of these exact lengths in turn, each in a colour other than its
// neighbours', in one long row: around the shortest match and the
// longest, and longer than the window.
Framebuffer runs_frame() {
  const std::vector<int> lengths = {1, 2, 3, 4, 1, 257, 258, 259, 1, 2, 515, 516, 517, 40000, 3};
  Framebuffer frame(std::accumulate(lengths.begin(), lengths.end(), 0), 1);
  int x = 0;
  std::uint8_t colour = 0;
  for (int len : lengths) {
    colour = static_cast<std::uint8_t>((colour + 1) % 3);
    for (int i = 0; i < len; ++i) frame.row(0)[x++] = colour;
  }
  return frame;
}

// Random first row, the rest copies of the row period rows above.
Framebuffer repeating_rows(int width, int height, int period) {
  Framebuffer frame(width, height);
  fill_random(frame, 7, 16);
  for (int y = period; y < height; ++y)
    std::copy(frame.row(y - period), frame.row(y - period) + width, frame.row(y));
  return frame;
}

// Every fill pattern, in bars of different widths and phases, with outlines.
Framebuffer hatched_frame() {
  Canvas canvas;
  for (int p = 0; p <= 7; ++p) {
    canvas.setfillstyle(p, 8 + p);
    canvas.bar(5 + 75 * p, 3 * p, 60 + 78 * p % 640, 479 - 5 * p);
    canvas.setcolor(p + 1);
    canvas.rectangle(5 + 75 * p, 3 * p, 60 + 78 * p % 640, 479 - 5 * p);
  }
  return canvas.frame();
}

// A chart as the program draws one: slices, 3-D bars, text in each font.
Framebuffer chart_frame() {
  Canvas canvas;
  const int cuts[] = {0, 50, 130, 250, 360};
  for (int i = 0; i < 4; ++i) {
    canvas.setcolor(15);
    canvas.setfillstyle(1 + i, 1 + i);
    canvas.pieslice(160, 240, cuts[i], cuts[i + 1], 120);
  }
  for (int i = 1; i <= 4; ++i) {
    canvas.setcolor(14);
    canvas.setfillstyle(i + 3, i + 8);
    canvas.bar3d(300 + 70 * i - 70, 450 - 90 * i, 350 + 70 * i - 70, 450, 10, 1);
  }
  canvas.setcolor(15);
  canvas.line(290, 40, 290, 450);
  canvas.line(290, 450, 630, 450);
  for (int font = 0; font <= 2; ++font) {
    canvas.settextstyle(font, 0, font == 0 ? 2 : 4);
    canvas.outtextxy(10, 10 + 30 * font, "Fruit sales: apple 25%, pear 40%");
  }
  return canvas.frame();
}

struct Case {
  std::string name;
  std::function<Framebuffer()> make;
};

// One long row of one colour, longer than the matcher's buffer (it
// slides), whose width leaves the run's last match 3 bytes long: that match
// holds only if the byte past the stream reads as the colour too.
Framebuffer ends_on_a_match_of_3() {
  // The filter byte and the first pixel are literals, then matches of 258
  // at distance 1, then 3.
  Framebuffer f(258 * 800 + 4, 1);
  std::fill_n(f.row(0), f.width(), std::uint8_t{7});
  return f;
}

std::vector<Case> frames() {
  return {
      {"all zeros", [] { return Framebuffer(640, 480); }},
      {"random bytes",
       [] {
         Framebuffer f(640, 480);
         fill_random(f, 1, 256);
         return f;
       }},
      {"runs", runs_frame},
      {"rows equal to the row above", [] { return repeating_rows(640, 480, 1); }},
      {"rows repeating every 5", [] { return repeating_rows(640, 480, 5); }},
      {"rows repeating every 8, within the window", [] { return repeating_rows(4000, 40, 8); }},
      {"rows repeating every 8, beyond the window", [] { return repeating_rows(5000, 40, 8); }},
      {"hatching", hatched_frame},
      {"chart", chart_frame},
      {"width 1",
       [] {
         Framebuffer f(1, 700);
         fill_random(f, 2, 3);
         return f;
       }},
      {"height 1",
       [] {
         Framebuffer f(640, 1);
         fill_random(f, 3, 16);
         return f;
       }},
      {"one pixel",
       [] {
         Framebuffer f(1, 1);
         f.row(0)[0] = 9;
         return f;
       }},
      {"a run ending on a match of 3", ends_on_a_match_of_3},
  };
}

TEST(DeflateScanlines, InflatesToTheScanlinesAndStaysNearZlibSize) {
  for (const Case& c : frames()) {
    SCOPED_TRACE(c.name);
    const Framebuffer frame = c.make();
    const std::vector<std::uint8_t> raw = scanlines(frame);
    const std::vector<std::uint8_t> stream = deflate_scanlines(frame);
    EXPECT_TRUE(inflates_to(stream, raw));
    // 64 bytes of slack for the smallest inputs, where headers dominate.
    EXPECT_LE(stream.size(), zlib_default_size(raw) * 11 / 10 + 64);
  }
}

// A frame is read where it is, other rows are copied in a window at a
// time: the two must give the same bytes, past the end of the stream too.
TEST(DeflateScanlines, AFrameReadInPlaceGivesTheStreamOfItsRowsCopiedIn) {
  for (const Case& c : frames()) {
    SCOPED_TRACE(c.name);
    const Framebuffer frame = c.make();
    EXPECT_EQ(deflate_scanlines(frame),
              deflate_scanlines(frame.row(0), frame.width(), frame.height(), frame.stride()));
  }
}

TEST(DeflateScanlines, ReadsRowsByStride) {
  // The left 37 columns of a wider picture: the columns beyond must not leak in.
  Framebuffer wide(100, 60);
  fill_random(wide, 4, 16);
  Framebuffer narrow(37, 60);
  for (int y = 0; y < 60; ++y) std::copy(wide.row(y), wide.row(y) + 37, narrow.row(y));
  const std::vector<std::uint8_t> stream = deflate_scanlines(wide.row(0), 37, 60, wide.stride());
  EXPECT_TRUE(inflates_to(stream, scanlines(narrow)));
}

// Bytes as they are, for a PDF's streams: no filter bytes, whatever the
// length, including none and more than the matcher's buffer holds. The
// matcher is made for frames; on text it is held to what inflates, and
// the PDF's tests hold the files to their size.
TEST(DeflateBytes, InflatesToTheBytesAndStaysNearZlibSize) {
  std::string content;
  for (int i = 0; content.size() < 300000; ++i) {
    content += std::to_string(i % 64 * 10) + " " + std::to_string(i % 48 * 10) + " 8 8 re f\n";
  }
  std::string random(70000, '\0');
  std::mt19937 rng(5);
  for (char& c : random) c = static_cast<char>(rng());
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"one byte", "q"},
      {"a NUL first", std::string(1, '\0') + "abc"},
      {"drawing operators beyond the buffer", content},
      {"random bytes", random},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> raw(text.begin(), text.end());
    const std::vector<std::uint8_t> stream = deflate_bytes(text);
    EXPECT_TRUE(inflates_to(stream, raw));
    // Bytes that do not compress are not blown up.
    EXPECT_LE(stream.size(), raw.size() + raw.size() / 100 + 64);
  }
}

// Unlimited Huffman code lengths by the textbook method, to compare with.
std::vector<int> plain_huffman(const std::vector<std::uint32_t>& freqs) {
  struct Node {
    std::uint64_t weight;
    int index;
  };
  auto heavier = [](const Node& a, const Node& b) { return a.weight > b.weight; };
  std::priority_queue<Node, std::vector<Node>, decltype(heavier)> queue(heavier);
  std::vector<int> parent(freqs.size(), -1);
  for (std::size_t s = 0; s < freqs.size(); ++s)
    if (freqs[s] != 0) queue.push({freqs[s], static_cast<int>(s)});
  while (queue.size() > 1) {
    const Node a = queue.top();
    queue.pop();
    const Node b = queue.top();
    queue.pop();
    parent.push_back(-1);
    const int joined = static_cast<int>(parent.size()) - 1;
    parent[static_cast<std::size_t>(a.index)] = joined;
    parent[static_cast<std::size_t>(b.index)] = joined;
    queue.push({a.weight + b.weight, joined});
  }
  std::vector<int> lengths(freqs.size(), 0);
  for (std::size_t s = 0; s < freqs.size(); ++s) {
    if (freqs[s] == 0) continue;
    for (int p = parent[s]; p != -1; p = parent[static_cast<std::size_t>(p)]) ++lengths[s];
    // A lone symbol still needs a one-bit code in deflate.
    lengths[s] = std::max(lengths[s], 1);
  }
  return lengths;
}

std::vector<std::uint32_t> fibonacci(int n) {
  std::vector<std::uint32_t> f = {1, 1};
  while (static_cast<int>(f.size()) < n) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
  f.resize(static_cast<std::size_t>(n));
  return f;
}

template <typename T>
std::uint64_t total_bits(const std::vector<std::uint32_t>& freqs, const std::vector<T>& lengths) {
  std::uint64_t bits = 0;
  for (std::size_t s = 0; s < freqs.size(); ++s) bits += std::uint64_t{freqs[s]} * lengths[s];
  return bits;
}

// Our Adler-32 against zlib's, whole and in parts added one after another,
// at lengths about the vector block (16) and the chunk between reductions
// (5552), with bytes of 255 where the sums grow fastest.
TEST(Adler32, MatchesZlibWholeAndInParts) {
  using deflate_detail::Adler32;
  std::mt19937 rng(7);
  for (const bool high : {false, true}) {
    for (const std::size_t n :
         std::vector<std::size_t>{0, 1, 15, 16, 17, 641, 5551, 5552, 5553, 11104, 100000}) {
      std::vector<std::uint8_t> data(n);
      for (std::uint8_t& b : data) b = high ? 255 : static_cast<std::uint8_t>(rng());
      const uLong want = adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(n));
      Adler32 whole;
      whole.add(Adler32::part(data.data(), n));
      EXPECT_EQ(whole.value(), want) << n << " bytes" << (high ? " of 255" : "");
      // Split at a third: the way rows are added.
      Adler32 parts;
      parts.add(Adler32::part(data.data(), n / 3));
      parts.add(Adler32::part(data.data() + n / 3, n - n / 3));
      EXPECT_EQ(parts.value(), want) << n << " bytes in two parts" << (high ? " of 255" : "");
    }
  }
}

TEST(HuffmanLengths, CompleteWithinTheLimitAndCheapest) {
  struct LengthCase {
    std::string name;
    std::vector<std::uint32_t> freqs;
    int limit;
    bool over_limit_unlimited;  // whether a plain Huffman code would be too long
  };
  std::vector<std::uint32_t> gaps(286, 0);
  gaps[3] = 5, gaps[100] = 1, gaps[256] = 1, gaps[285] = 40;
  std::vector<std::uint32_t> lone(30, 0);
  lone[17] = 12;
  std::vector<std::uint32_t> lone_zero(30, 0);
  lone_zero[0] = 3;
  const std::vector<LengthCase> cases = {
      {"fibonacci, 15 bits", fibonacci(30), 15, true},
      {"fibonacci, 7 bits", fibonacci(19), 7, true},
      {"fibonacci reversed with zeros",
       [] {
         std::vector<std::uint32_t> f = fibonacci(24);
         std::reverse(f.begin(), f.end());
         f.insert(f.begin() + 5, 10, 0);
         return f;
       }(),
       15, true},
      {"uniform", std::vector<std::uint32_t>(286, 7), 15, false},
      {"sparse", gaps, 15, false},
      {"one symbol", lone, 15, false},
      {"only symbol 0", lone_zero, 15, false},
      {"none", std::vector<std::uint32_t>(30, 0), 15, false},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> plain = plain_huffman(c.freqs);
    EXPECT_EQ(*std::max_element(plain.begin(), plain.end()) > c.limit, c.over_limit_unlimited)
        << "the case does not test what it says";
    const std::vector<std::uint8_t> lengths = detail::huffman_lengths(c.freqs, c.limit);
    ASSERT_EQ(lengths.size(), c.freqs.size());
    // Kraft sum exactly 1 in units of 2^-limit: a complete prefix code.
    std::uint64_t kraft = 0;
    int coded = 0;
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      EXPECT_LE(lengths[s], c.limit) << "symbol " << s;
      if (c.freqs[s] != 0) {
        EXPECT_GT(lengths[s], 0) << "used symbol " << s << " has no code";
      }
      if (lengths[s] != 0) {
        kraft += std::uint64_t{1} << (c.limit - lengths[s]);
        ++coded;
      }
    }
    EXPECT_EQ(kraft, std::uint64_t{1} << c.limit);
    EXPECT_GE(coded, 2);
    if (!c.over_limit_unlimited) {
      EXPECT_EQ(total_bits(c.freqs, lengths), total_bits(c.freqs, plain));
    } else {
      EXPECT_GT(total_bits(c.freqs, lengths), total_bits(c.freqs, plain));
      // Still no worse than giving every symbol limit bits.
      EXPECT_LT(total_bits(c.freqs, lengths),
                std::accumulate(c.freqs.begin(), c.freqs.end(), std::uint64_t{0}) * c.limit);
    }
  }
}

// Literals whose counts follow the Fibonacci numbers, each followed by a
// two-byte counter so that no three bytes repeat and every byte stays a
// literal: the literal code would need more than 15 bits if unlimited.
TEST(DeflateScanlines, FibonacciLiteralsStillInflate) {
  const std::vector<std::uint32_t> counts = fibonacci(22);
  std::vector<std::uint8_t> symbols;
  for (std::size_t s = 0; s < counts.size(); ++s) symbols.insert(symbols.end(), counts[s], s);
  std::shuffle(symbols.begin(), symbols.end(), std::mt19937(5));
  constexpr int kFirstFiller = 22, kFillers = 256 - kFirstFiller;
  ASSERT_LT(symbols.size(), std::size_t{kFillers} * kFillers);
  Framebuffer frame(static_cast<int>(symbols.size() * 3), 1);
  std::vector<std::uint32_t> histogram(256, 0);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const std::uint8_t bytes[3] = {symbols[i],
                                   static_cast<std::uint8_t>(kFirstFiller + i / kFillers),
                                   static_cast<std::uint8_t>(kFirstFiller + i % kFillers)};
    for (int k = 0; k < 3; ++k) {
      frame.row(0)[3 * i + k] = bytes[k];
      ++histogram[bytes[k]];
    }
  }
  ++histogram[0];  // the filter byte
  const std::vector<int> plain = plain_huffman(histogram);
  ASSERT_GT(*std::max_element(plain.begin(), plain.end()), 15);
  EXPECT_TRUE(inflates_to(deflate_scanlines(frame), scanlines(frame)));
}

}  // namespace
}  // namespace graphics

// The deflate block coder: counts the tokens of a block, then writes it
// with dynamic Huffman codes (lengths by package-merge, canonical codes,
// the code-length table folded into runs), or with the fixed codes when
// they come out shorter; and the bit writer under it, least significant
// bit first. Internal to graphics/formats/deflate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/formats/deflate/tokens.h"

namespace graphics::deflate_detail {

inline constexpr int kBlockTokens = 16384;  // a new Huffman block after this many
inline constexpr int kLitLenCodes = 286;
inline constexpr int kDistCodes = 30;
inline constexpr int kCodeLenCodes = 19;
inline constexpr int kEndOfBlock = 256;

inline constexpr std::array<std::uint16_t, 29> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<std::uint16_t, 30> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
// Length 0..258 to its code's index 0..28.
inline constexpr std::array<std::uint8_t, kMaxMatch + 1> kLengthCode = [] {
  std::array<std::uint8_t, kMaxMatch + 1> t{};
  for (int c = 0; c < 29; ++c) {
    const int end = c == 28 ? kMaxMatch + 1 : kLengthBase[c + 1];
    for (int len = kLengthBase[c]; len < end && len <= kMaxMatch; ++len)
      t[len] = static_cast<std::uint8_t>(c);
  }
  // 258 has a code of its own, though 227 + 31 would reach it too.
  t[kMaxMatch] = 28;
  return t;
}();

// Distance - 1 to its code: direct below 256, then by (d - 1) / 128, since
// every code from 16 up spans a multiple of 128.
inline constexpr std::array<std::uint8_t, 512> kDistCode = [] {
  std::array<std::uint8_t, 512> t{};
  for (int c = 0; c < 30; ++c) {
    const int end = c == 29 ? kWindow + 1 : kDistBase[c + 1];
    for (int d = kDistBase[c]; d < end; ++d) {
      if (d <= 256) t[d - 1] = static_cast<std::uint8_t>(c);
      t[256 + ((d - 1) >> 7)] = static_cast<std::uint8_t>(c);
    }
  }
  return t;
}();

inline int dist_code(int dist) {
  return dist <= 256 ? kDistCode[dist - 1] : kDistCode[256 + ((dist - 1) >> 7)];
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // count <= 32; codes and their extra bits go out together.
  void put(std::uint32_t bits, int count) {
    acc_ |= static_cast<std::uint64_t>(bits) << fill_;
    fill_ += count;
    if (fill_ >= 32) {
      for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(acc_ >> (8 * i)));
      acc_ >>= 32;
      fill_ -= 32;
    }
  }
  // Pads to a byte boundary with zero bits.
  void flush() {
    for (; fill_ > 0; fill_ -= 8, acc_ >>= 8) out_.push_back(static_cast<std::uint8_t>(acc_));
    fill_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  int fill_ = 0;
};

// Tokens are added one by one (inline: once a byte or match of the
// stream); a block goes out when the caller says so, as the last one or
// when it holds kBlockTokens.
class BlockCoder {
 public:
  explicit BlockCoder(std::vector<std::uint8_t>& out) : bits_(out) {
    tokens_.reserve(kBlockTokens);
  }

  void add(Token t) {
    tokens_.push_back(t);
    const int dist = static_cast<int>(t & 0xFFFF);
    const int value = static_cast<int>(t >> 16);
    if (dist == 0) {
      ++litlen_freq_[static_cast<std::size_t>(value)];
    } else {
      ++litlen_freq_[static_cast<std::size_t>(257 + kLengthCode[value])];
      ++dist_freq_[static_cast<std::size_t>(dist_code(dist))];
    }
  }

  bool full() const { return tokens_.size() == kBlockTokens; }

  // Writes the tokens added since the last block as one block.
  void write_block(bool final);

  // Pads the last block to a byte boundary.
  void finish() { bits_.flush(); }

 private:
  void emit_tokens(const std::vector<std::uint8_t>& litlen, const std::vector<std::uint8_t>& dist);

  std::vector<Token> tokens_;
  std::array<std::uint32_t, kLitLenCodes> litlen_freq_{};
  std::array<std::uint32_t, kDistCodes> dist_freq_{};
  BitWriter bits_;
};

}  // namespace graphics::deflate_detail

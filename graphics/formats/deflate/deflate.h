// Deflate encoder for chart frames: compresses an image of one-byte pixels
// into the zlib stream (RFC 1950 around RFC 1951 data) of its PNG scanlines,
// every row preceded by filter type 0, ready to go into IDAT chunks; also
// any bytes as they are, for a PDF's streams.
// It looks for what the charts draw: runs of one colour, rows that repeat a
// row above (whole, or shifted a pixel as hatching is), and repeated glyphs.
// The caller keeps the pixels; the encoder reads a frame's where they are,
// other rows a window at a time.
// This folder holds the encoder: stream (the zlib stream and its loop),
// adler (the stream's checksum), matcher (window and match search),
// huffman (block coding) and tokens (what passes between the two).
// May use: graphics
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "graphics/framebuffer.h"

namespace graphics {

// Rows of width bytes, row y at first + y * stride; width, height >= 1 and
// stride >= width. Any byte values are accepted, not only colour indices.
std::vector<std::uint8_t> deflate_scanlines(const std::uint8_t* first, int width, int height,
                                            std::ptrdiff_t stride);

// The same for a frame, read where it is: its rows are already kept as
// scanlines (framebuffer.h).
std::vector<std::uint8_t> deflate_scanlines(const Framebuffer& frame);

// The zlib stream of the bytes as they are, without filter bytes (a PDF's
// FlateDecode streams); up to 2 GiB.
std::vector<std::uint8_t> deflate_bytes(std::string_view bytes);

namespace detail {

// Huffman code lengths for the symbol frequencies, none longer than limit
// bits, with the least total length under that limit (package-merge).
// Unused symbols get 0. With fewer than two used symbols, two symbols get
// one-bit codes so that the code stays complete. 2 <= freqs.size() <= 2^limit.
std::vector<std::uint8_t> huffman_lengths(std::span<const std::uint32_t> freqs, int limit);

}  // namespace detail
}  // namespace graphics

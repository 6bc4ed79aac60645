// Palette PNG writer, written atomically (atomic_file.h).
//
// The signature, IHDR, PLTE, IDAT and IEND chunks are written here around
// the IDAT data of our own deflate encoder (deflate.h). Measured on the
// typical run's two frames (Release, medians of 5 in one run): zlib level 3
// saved both in 0.97 of the time of one default (level 6) encode, for files
// 1.55 and 1.73 times as large, and no zlib level met both. The encoder,
// which expects runs and rows that repeat rows above, saves both in 0.36 of
// one default encode (0.77 vs 2.14 ms, about half of it creating and
// renaming the files), the pie at 0.88 and the bars at 0.78 of the
// default's size. The files stay 8-bit indexed on purpose: one byte a
// pixel, as the framebuffer holds them.
//
// The chunks need only their CRC-32, so no PNG library is loaded at all
// (libpng, loaded on the first save, wrote them before: its loading was
// most of what the chunks cost). The CRC is a table of 256 made at compile
// time, a byte a step: over a chart's 3 KB of chunks it takes a few
// microseconds, where zlib's faster crc32 would first have to be loaded
// (docs/performance.md has both).
#include "graphics/formats/png.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "graphics/formats/atomic_file.h"
#include "graphics/formats/deflate/deflate.h"

namespace graphics {
namespace {

// CRC-32 as PNG (and zlib) define it: polynomial 0xEDB88320, reflected.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Largest chunk: PNG lengths are 31-bit.
constexpr std::size_t kMaxChunk = 0x7FFFFFFF;

void put32(std::uint8_t* at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

// Writes length, type, data and the CRC of type and data at `at`; returns
// where the chunk ends.
std::uint8_t* chunk(std::uint8_t* at, std::string_view type, std::span<const std::uint8_t> data) {
  put32(at, static_cast<std::uint32_t>(data.size()));
  std::copy(type.begin(), type.end(), at + 4);
  std::copy(data.begin(), data.end(), at + 8);
  put32(at + 8 + data.size(), crc32(std::span<const std::uint8_t>(at + 4, 4 + data.size())));
  return at + 12 + data.size();
}

// The whole file: signature, header, palette, the scanlines' zlib stream
// in chunks of at most 2 GiB, end.
std::vector<std::uint8_t> encode(const Framebuffer& frame) {
  const std::vector<std::uint8_t> idat = deflate_scanlines(frame);
  constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Width, height, 8 bits a sample, colour type 3 (palette), deflate,
  // adaptive filters (every row says None), no interlace.
  std::array<std::uint8_t, 13> header = {0, 0, 0, 0, 0, 0, 0, 0, 8, 3, 0, 0, 0};
  put32(header.data(), static_cast<std::uint32_t>(frame.width()));
  put32(header.data() + 4, static_cast<std::uint32_t>(frame.height()));
  std::array<std::uint8_t, std::size_t{3} * kColours> palette{};
  for (std::size_t i = 0; i < kColours; ++i) {
    palette[3 * i] = kPalette[i].r;
    palette[3 * i + 1] = kPalette[i].g;
    palette[3 * i + 2] = kPalette[i].b;
  }
  const std::size_t idat_chunks =
      std::max<std::size_t>(1, (idat.size() + kMaxChunk - 1) / kMaxChunk);
  std::vector<std::uint8_t> out(sizeof kSignature + 12 + header.size() + 12 + palette.size() +
                                12 * idat_chunks + idat.size() + 12);
  std::uint8_t* at = std::copy(std::begin(kSignature), std::end(kSignature), out.data());
  at = chunk(at, "IHDR", header);
  at = chunk(at, "PLTE", palette);
  for (std::size_t from = 0; from < idat.size(); from += kMaxChunk) {
    at = chunk(at, "IDAT", std::span(idat).subspan(from, std::min(kMaxChunk, idat.size() - from)));
  }
  chunk(at, "IEND", {});
  return out;
}

}  // namespace

bool save_png(const Framebuffer& frame, const std::string& path, std::string& error) {
  return write_file_atomically(
      path,
      [&frame](std::FILE* file, WriteFailure& why) {
        const std::vector<std::uint8_t> bytes = encode(frame);
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return true;
        why.saved_errno = errno != 0 ? errno : EIO;
        return false;
      },
      error);
}

std::vector<std::uint8_t> png_bytes(const Framebuffer& frame) {
  try {
    return encode(frame);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

namespace {

// The frame with each pixel a scale × scale block.
Framebuffer enlarged(const Framebuffer& frame, int scale) {
  Framebuffer big(frame.width() * scale, frame.height() * scale);
  for (int y = 0; y < frame.height(); ++y) {
    const std::uint8_t* from = frame.row(y);
    std::uint8_t* to = big.row(y * scale);
    for (int x = 0; x < frame.width(); ++x) {
      std::fill_n(to + static_cast<std::ptrdiff_t>(x) * scale, scale, from[x]);
    }
    for (int k = 1; k < scale; ++k) std::copy_n(to, big.width(), big.row(y * scale + k));
  }
  return big;
}

class PngFormat final : public SaveFormat {
 public:
  std::string_view name() const override { return "png"; }
  std::string_view extension() const override { return ".png"; }
  bool needs_shapes() const override { return false; }
  bool save(std::span<const ChartPage> pages, const SaveOptions& options, const std::string& path,
            std::string& error) const override {
    const Framebuffer& frame = *pages.front().frame;
    if (options.scale <= 1) return save_png(frame, path, error);
    return save_png(enlarged(frame, options.scale), path, error);
  }
};

}  // namespace

const SaveFormat& png_format() {
  static const PngFormat format;
  return format;
}

}  // namespace graphics

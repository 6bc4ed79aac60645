// Palette PNG writer, written atomically (atomic_file.h).
//
// libpng writes the signature, IHDR, PLTE and IEND; the IDAT data comes from
// our own deflate encoder (deflate.h), not libpng's zlib. Measured on the
// typical run's two frames (Release, medians of 5 in one run): zlib level 3
// saved both in 0.97 of the time of one default (level 6) encode, for files
// 1.55 and 1.73 times as large, and no zlib level met both. The encoder,
// which expects runs and rows that repeat rows above, saves both in 0.36 of
// one default encode (0.77 vs 2.14 ms, about half of it creating and
// renaming the files), the pie at 0.88 and the bars at 0.78 of the
// default's size. The files stay 8-bit indexed on purpose: one byte a
// pixel, as the framebuffer holds them.
//
// libpng is loaded when the first PNG is written, not at start, so that a
// run that writes none (--version, --help, a window without --save) loads
// only the C and C++ runtimes.
#include "graphics/formats/png.h"

#include <dlfcn.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/formats/atomic_file.h"
#include "graphics/formats/deflate/deflate.h"

namespace graphics {
namespace {

// The libpng calls the writer makes, resolved once.
struct Libpng {
  decltype(&::png_create_write_struct) create_write_struct = nullptr;
  decltype(&::png_create_info_struct) create_info_struct = nullptr;
  decltype(&::png_destroy_write_struct) destroy_write_struct = nullptr;
  decltype(&::png_set_write_fn) set_write_fn = nullptr;
  decltype(&::png_set_IHDR) set_IHDR = nullptr;
  decltype(&::png_set_PLTE) set_PLTE = nullptr;
  decltype(&::png_write_info) write_info = nullptr;
  decltype(&::png_write_chunk) write_chunk = nullptr;
  const char* load_error = nullptr;  // set when it could not be loaded
};

template <class Fn>
bool resolve(void* lib, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(lib, name));
  return fn != nullptr;
}

const Libpng& libpng() {
  static const Libpng lib = [] {
    Libpng l;
    void* h = dlopen("libpng16.so.16", RTLD_LAZY | RTLD_LOCAL);
    if (h == nullptr) {
      l.load_error = "cannot load libpng16.so.16";
      return l;
    }
    if (!resolve(h, "png_create_write_struct", l.create_write_struct) ||
        !resolve(h, "png_create_info_struct", l.create_info_struct) ||
        !resolve(h, "png_destroy_write_struct", l.destroy_write_struct) ||
        !resolve(h, "png_set_write_fn", l.set_write_fn) ||
        !resolve(h, "png_set_IHDR", l.set_IHDR) || !resolve(h, "png_set_PLTE", l.set_PLTE) ||
        !resolve(h, "png_write_info", l.write_info) ||
        !resolve(h, "png_write_chunk", l.write_chunk)) {
      l.load_error = "libpng16.so.16 lacks a function the writer needs";
    }
    return l;
  }();
  return lib;
}

// Largest IDAT chunk: PNG lengths are 31-bit.
constexpr std::size_t kMaxChunk = PNG_UINT_31_MAX;

struct WriteState {
  std::FILE* file = nullptr;
  int saved_errno = 0;                // first stdio failure, for the message
  const char* png_message = nullptr;  // libpng's own complaint, if any
  std::jmp_buf jump;
};

// The write under way on this thread, for libpng's callbacks: it is what
// encode hands libpng as both its error and its I/O pointer.
thread_local WriteState* current = nullptr;

[[noreturn]] void fail(WriteState* st, const char* message) {
  st->png_message = message;
  std::longjmp(st->jump, 1);
}

void on_error(png_structp, png_const_charp message) { fail(current, message); }

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp, png_bytep data, png_size_t length) {
  if (std::fwrite(data, 1, length, current->file) != length) {
    current->saved_errno = errno != 0 ? errno : EIO;
    fail(current, "write failed");
  }
}

void on_flush(png_structp) {
  if (std::fflush(current->file) != 0) {
    current->saved_errno = errno != 0 ? errno : EIO;
    fail(current, "write failed");
  }
}

// Kept free of objects with destructors: longjmp leaves it from inside
// libpng. libpng writes the header chunks; idat is the finished zlib stream
// of the scanlines, so libpng's own compression is never started.
bool encode(const Framebuffer& frame, const std::vector<std::uint8_t>& idat, WriteState& st) {
  const Libpng& lib = libpng();
  if (lib.load_error != nullptr) {
    st.png_message = lib.load_error;
    return false;
  }
  current = &st;
  png_structp png = lib.create_write_struct(PNG_LIBPNG_VER_STRING, &st, on_error, on_warning);
  if (png == nullptr) {
    st.png_message = "out of memory";
    return false;
  }
  png_infop info = lib.create_info_struct(png);
  if (info == nullptr) {
    lib.destroy_write_struct(&png, nullptr);
    st.png_message = "out of memory";
    return false;
  }
  if (setjmp(st.jump) != 0) {
    lib.destroy_write_struct(&png, &info);
    return false;
  }
  lib.set_write_fn(png, &st, on_write, on_flush);
  lib.set_IHDR(png, info, static_cast<png_uint_32>(frame.width()),
               static_cast<png_uint_32>(frame.height()), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[kColours];
  for (int i = 0; i < kColours; ++i) {
    palette[i].red = kPalette[i].r;
    palette[i].green = kPalette[i].g;
    palette[i].blue = kPalette[i].b;
  }
  lib.set_PLTE(png, info, palette, kColours);
  lib.write_info(png, info);
  for (std::size_t at = 0; at < idat.size(); at += kMaxChunk) {
    lib.write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), idat.data() + at,
                    std::min(kMaxChunk, idat.size() - at));
  }
  lib.write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  lib.destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool save_png(const Framebuffer& frame, const std::string& path, std::string& error) {
  return write_file_atomically(
      path,
      [&frame](std::FILE* file, WriteFailure& why) {
        WriteState ws;
        ws.file = file;
        const std::vector<std::uint8_t> idat = deflate_scanlines(frame);
        const bool ok = encode(frame, idat, ws);
        why = {ws.saved_errno, ws.png_message};
        return ok;
      },
      error);
}

std::vector<std::uint8_t> png_bytes(const Framebuffer& frame) {
  char* data = nullptr;
  std::size_t size = 0;
  WriteState ws;
  ws.file = ::open_memstream(&data, &size);
  if (ws.file == nullptr) return {};
  const std::vector<std::uint8_t> idat = deflate_scanlines(frame);
  const bool ok = encode(frame, idat, ws);
  std::fclose(ws.file);  // sets data and size
  std::vector<std::uint8_t> out;
  if (ok && data != nullptr) out.assign(data, data + size);
  std::free(data);
  return out;
}

}  // namespace graphics

namespace graphics {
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

// The indexed framebuffer that every drawing call writes and every screen
// shows: one byte a pixel, a colour index 0..15, rows top to bottom, (0, 0)
// at the top left and y growing downward. Also the fixed 16-colour palette
// and the one conversion from indices to RGB that window and PNG share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace graphics {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kColours = 16;

struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr std::array<Rgb, kColours> kPalette = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

namespace framebuffer_detail {

// Memory zeroed by calloc, left as it is when the vector grows into it: a
// frame's pages are then zero as the kernel maps them (a large frame's are
// fresh), not written once more.
template <class T>
struct Zeroed {
  using value_type = T;
  Zeroed() = default;
  template <class U>
  Zeroed(const Zeroed<U>&) {}  // NOLINT(google-explicit-constructor): allocators convert
  T* allocate(std::size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <class U>
  void construct(U*) {}  // the zero from calloc stands
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(Zeroed, Zeroed) { return true; }
};

}  // namespace framebuffer_detail

// Owns width × height indices. Tests use small sizes; the screen is 640 × 480.
// Each row is kept after a zero byte, the filter type of a PNG scanline, so
// that the rows in memory are the PNG's scanlines as they stand and are
// compressed where they are, not copied first; and 4 zero bytes follow the
// last row, which the compressor may read a word past the end into.
class Framebuffer {
 public:
  Framebuffer(int width = kScreenWidth, int height = kScreenHeight);

  int width() const { return width_; }
  int height() const { return height_; }
  // Bytes from a row to the next: the width and the zero byte before it.
  std::ptrdiff_t stride() const { return std::ptrdiff_t{width_} + 1; }
  // Row y, width() bytes. 0 <= y < height().
  std::uint8_t* row(int y) { return data_.data() + 1 + y * stride(); }
  const std::uint8_t* row(int y) const { return data_.data() + 1 + y * stride(); }
  // Colour index at (x, y); 0 <= x < width(), 0 <= y < height().
  std::uint8_t at(int x, int y) const { return row(y)[x]; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  void clear(std::uint8_t colour = 0);

  // The indices row by row, width × height of them, copied out.
  std::vector<std::uint8_t> pixels() const;

  // The rows each after its zero byte: height() × stride() bytes, then the
  // 4 zero bytes.
  const std::uint8_t* scanlines() const { return data_.data(); }

  // The same size and the same indices.
  friend bool operator==(const Framebuffer& a, const Framebuffer& b) {
    return a.width_ == b.width_ && a.height_ == b.height_ && a.data_ == b.data_;
  }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t, framebuffer_detail::Zeroed<std::uint8_t>> data_;
};

// RGBA8888 bytes (R, G, B, 255 per pixel) of the frame through the palette.
std::vector<std::uint8_t> to_rgba(const Framebuffer& frame);

}  // namespace graphics

// Test helpers: reading back what a terminal would be sent. A sixel
// decoder (colour registers and the image they paint), a reader of the
// kitty graphics commands (their keys and the base64 payload), and a
// reader of character cells in SGR colours, as our encoder writes them or
// as `tmux capture-pane -e` reports them. Written from the protocols, not
// from our encoders, so that a fault in one is not repeated in the other.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace graphics::test {

struct SixelImage {
  bool ok = false;
  std::string error;
  int width = 0, height = 0;              // from the raster attributes
  std::map<int, std::array<int, 3>> rgb;  // register -> per cent
  std::vector<int> pixels;                // register per pixel, -1 unpainted
  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline int read_int(std::string_view s, std::size_t& i) {
  int n = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + (s[i++] - '0');
  return n;
}

// Decodes one DCS sixel image; the first one in s.
inline SixelImage decode_sixel(std::string_view s) {
  SixelImage img;
  std::size_t i = s.find("\x1bP");
  if (i == std::string_view::npos) {
    img.error = "no DCS";
    return img;
  }
  i = s.find('q', i);
  if (i == std::string_view::npos) {
    img.error = "no q";
    return img;
  }
  ++i;
  if (i >= s.size() || s[i] != '"') {
    img.error = "no raster attributes";
    return img;
  }
  ++i;
  read_int(s, i);
  ++i;
  read_int(s, i);
  ++i;
  img.width = read_int(s, i);
  ++i;
  img.height = read_int(s, i);
  img.pixels.assign(static_cast<std::size_t>(img.width) * img.height, -1);
  int reg = 0, x = 0, band = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\x1b') {
      img.ok = i + 1 < s.size() && s[i + 1] == '\\';
      if (!img.ok) img.error = "no ST";
      return img;
    }
    if (c == '#') {
      ++i;
      reg = read_int(s, i);
      if (i < s.size() && s[i] == ';') {
        ++i;
        const int kind = read_int(s, i);
        std::array<int, 3> v{};
        for (int& part : v) {
          ++i;
          part = read_int(s, i);
        }
        if (kind != 2) {
          img.error = "colour not in RGB";
          return img;
        }
        img.rgb[reg] = v;
      }
      continue;
    }
    int repeat = 1;
    if (c == '!') {
      ++i;
      repeat = read_int(s, i);
    }
    const char d = s[i];
    if (d == '$') {
      x = 0;
    } else if (d == '-') {
      x = 0;
      ++band;
    } else if (d >= 63 && d <= 126) {
      const int bits = d - 63;
      for (int k = 0; k < repeat; ++k, ++x) {
        for (int r = 0; r < 6; ++r) {
          const int y = band * 6 + r;
          if ((bits >> r & 1) == 0) continue;
          if (x >= img.width || y >= img.height) {
            img.error = "paints outside the raster";
            return img;
          }
          img.pixels[static_cast<std::size_t>(y) * img.width + x] = reg;
        }
      }
    } else {
      img.error = std::string("unexpected byte ") + std::to_string(static_cast<int>(d));
      return img;
    }
    ++i;
  }
  img.error = "cut off";
  return img;
}

// One kitty graphics command: APC G keys ; payload ST.
struct KittyCommand {
  std::map<std::string, std::string> keys;
  std::string payload;
};

inline std::vector<KittyCommand> kitty_commands(std::string_view s) {
  std::vector<KittyCommand> out;
  std::size_t i = 0;
  while ((i = s.find("\x1b_G", i)) != std::string_view::npos) {
    const std::size_t end = s.find("\x1b\\", i);
    if (end == std::string_view::npos) break;
    const std::string_view body = s.substr(i + 3, end - i - 3);
    const std::size_t semi = body.find(';');
    KittyCommand cmd;
    std::string_view keys = body.substr(0, semi);
    while (!keys.empty()) {
      const std::size_t comma = keys.find(',');
      const std::string_view kv = keys.substr(0, comma);
      const std::size_t eq = kv.find('=');
      cmd.keys[std::string(kv.substr(0, eq))] =
          eq == std::string_view::npos ? "" : std::string(kv.substr(eq + 1));
      keys = comma == std::string_view::npos ? std::string_view{} : keys.substr(comma + 1);
    }
    if (semi != std::string_view::npos) cmd.payload = std::string(body.substr(semi + 1));
    out.push_back(cmd);
    i = end + 2;
  }
  return out;
}

inline std::optional<std::vector<std::uint8_t>> unbase64(std::string_view s) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (s.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < s.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      if (s[i + k] == '=' && i + 4 == s.size() && k >= 2) {
        v[k] = 0;
        ++pad;
      } else if ((v[k] = value(s[i + k])) < 0 || pad > 0) {
        return std::nullopt;
      }
    }
    const unsigned n = static_cast<unsigned>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

// A screen of half cells: each text cell is two rows here, top and bottom,
// holding the ANSI colour (0..15) shown there, -1 for the default colour.
struct HalfCells {
  int cols = 0, rows = 0;  // rows counts half cells (2 per text row)
  std::vector<int> colour;
  int at(int x, int y) const { return colour[static_cast<std::size_t>(y) * cols + x]; }
  long count(int c) const {
    long n = 0;
    for (int v : colour) n += v == c;
    return n;
  }
};

// Reads text rows (one a line, as capture-pane prints them, or positioned
// with CSI row;col H) with SGR colours. A space shows the background in
// both halves, U+2580 the foreground above the background, U+2584 the
// reverse, U+2588 the foreground in both; the quadrant blocks by their
// left half. Any other character counts as its foreground in both halves.
inline HalfCells read_cells(std::string_view s, int cols, int text_rows) {
  HalfCells h;
  h.cols = cols;
  h.rows = 2 * text_rows;
  h.colour.assign(static_cast<std::size_t>(h.cols) * h.rows, -1);
  int fg = -1, bg = -1, row = 0, col = 0;
  auto put = [&](int top, int bottom) {
    if (row < text_rows && col < cols) {
      h.colour[static_cast<std::size_t>(2 * row) * cols + col] = top;
      h.colour[static_cast<std::size_t>(2 * row + 1) * cols + col] = bottom;
    }
    ++col;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0x1b && i + 1 < s.size() && s[i + 1] == '[') {
      std::size_t k = i + 2;
      std::vector<int> params{0};
      while (k < s.size() && ((s[k] >= '0' && s[k] <= '9') || s[k] == ';')) {
        if (s[k] == ';') {
          params.push_back(0);
        } else {
          params.back() = params.back() * 10 + (s[k] - '0');
        }
        ++k;
      }
      if (k >= s.size()) break;
      if (s[k] == 'm') {
        for (int p : params) {
          if (p == 0) fg = bg = -1;
          if (p == 39) fg = -1;
          if (p == 49) bg = -1;
          if (p >= 30 && p <= 37) fg = p - 30;
          if (p >= 90 && p <= 97) fg = p - 90 + 8;
          if (p >= 40 && p <= 47) bg = p - 40;
          if (p >= 100 && p <= 107) bg = p - 100 + 8;
        }
      } else if (s[k] == 'H') {
        row = std::max(1, params[0]) - 1;
        col = params.size() > 1 ? std::max(1, params[1]) - 1 : 0;
      }
      i = k + 1;
    } else if (c == '\n') {
      ++row;
      col = 0;
      ++i;
    } else if (c == '\r') {
      ++i;
    } else if (c == 0xe2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x96) {
      const unsigned char b = static_cast<unsigned char>(s[i + 2]);
      // Quadrants (upper left 1, upper right 2, lower left 4, lower right
      // 8) by the left half's two: unbiased over an area.
      int mask = -1;
      if (b == 0x80) mask = 3;
      if (b == 0x84) mask = 12;
      if (b == 0x88) mask = 15;
      if (b == 0x8c) mask = 5;
      if (b == 0x90) mask = 10;
      static constexpr int kQuadrants[10] = {4, 8, 1, 13, 9, 7, 11, 2, 6, 14};  // U+2596..
      if (b >= 0x96 && b <= 0x9f) mask = kQuadrants[b - 0x96];
      if (mask >= 0) {
        put(mask & 1 ? fg : bg, mask & 4 ? fg : bg);
      } else {
        put(fg, fg);
      }
      i += 3;
    } else {
      if (c == ' ') {
        put(bg, bg);
      } else if (c < 0x80 || c >= 0xc0) {
        put(fg, fg);  // any other glyph: counted as the foreground
      }
      ++i;
    }
  }
  return h;
}

}  // namespace graphics::test

// Palette PNG writer. The file is written under a temporary name beside the
// target and renamed over it only once every byte is out and the file is
// closed, so a full disk or a crash never leaves a cut-off PNG under the
// final name. Devices and pipes (e.g. /dev/stdout) cannot be replaced that
// way and are written directly.
#include "graphics/present/png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace graphics {
namespace {

// Measured on the charts' own frames (3 and 7 items, median of 31 runs of
// both): PNG row filters only make a palette image bigger; zlib level 3
// encodes both frames in 0.6-0.8 of the time of one frame at the default
// level 6, for files about 60% larger (the hatched bars). No level or
// strategy gives both half the time and +10% of the size; speed wins, as
// the charts are saved while the user waits to see them. Packing two pixels
// a byte would get closer, but the files are 8-bit indexed on purpose: one
// byte a pixel, as the framebuffer holds them.
constexpr int kZlibLevel = 3;
constexpr int kZlibStrategy = Z_DEFAULT_STRATEGY;

struct WriteState {
  std::FILE* file = nullptr;
  int saved_errno = 0;                // first stdio failure, for the message
  const char* png_message = nullptr;  // libpng's own complaint, if any
  std::jmp_buf jump;
};

WriteState* state_of(png_structp png) { return static_cast<WriteState*>(png_get_error_ptr(png)); }

void on_error(png_structp png, png_const_charp message) {
  WriteState* st = state_of(png);
  st->png_message = message;
  std::longjmp(st->jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
  WriteState* st = static_cast<WriteState*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, st->file) != length) {
    st->saved_errno = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

void on_flush(png_structp png) {
  WriteState* st = static_cast<WriteState*>(png_get_io_ptr(png));
  if (std::fflush(st->file) != 0) {
    st->saved_errno = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

// Kept free of objects with destructors: longjmp leaves it from inside
// libpng. rows must hold frame.height() pointers.
bool encode(const Framebuffer& frame, png_bytep* rows, WriteState& st) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, on_error, on_warning);
  if (png == nullptr) {
    st.png_message = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    st.png_message = "out of memory";
    return false;
  }
  if (setjmp(st.jump) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &st, on_write, on_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width()),
               static_cast<png_uint_32>(frame.height()), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[kColours];
  for (int i = 0; i < kColours; ++i) {
    palette[i].red = kPalette[i].r;
    palette[i].green = kPalette[i].g;
    palette[i].blue = kPalette[i].b;
  }
  png_set_PLTE(png, info, palette, kColours);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, kZlibLevel);
  png_set_compression_strategy(png, kZlibStrategy);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string describe(const std::string& path, const char* cause) {
  return "cannot write " + path + ": " + cause;
}

// Where the bytes go first: a fresh file beside target, created with the
// usual permissions (0666 less the umask) so the renamed file looks like
// any other the user creates.
int create_temp(const std::string& target, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool save_png(const Framebuffer& frame, const std::string& path, std::string& error) {
  error.clear();
  std::string target = path;
  struct stat st_path {};
  if (::lstat(path.c_str(), &st_path) == 0 && S_ISLNK(st_path.st_mode)) {
    // Replace what the link points at, not the link itself.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  struct stat st_target {};
  bool direct = ::stat(target.c_str(), &st_target) == 0 && !S_ISREG(st_target.st_mode) &&
                !S_ISDIR(st_target.st_mode);

  std::string temp;
  int fd =
      direct ? ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC) : create_temp(target, temp);
  if (fd < 0) {
    error = describe(path, std::strerror(errno));
    return false;
  }
  WriteState ws;
  ws.file = ::fdopen(fd, "wb");
  if (ws.file == nullptr) {
    error = describe(path, std::strerror(errno));
    ::close(fd);
    if (!direct) ::unlink(temp.c_str());
    return false;
  }

  std::vector<png_bytep> rows(static_cast<std::size_t>(frame.height()));
  for (int y = 0; y < frame.height(); ++y)
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(frame.row(y));

  bool ok = encode(frame, rows.data(), ws);
  if (ok && std::fflush(ws.file) != 0) {
    ws.saved_errno = errno;
    ok = false;
  }
  errno = 0;
  if (std::fclose(ws.file) != 0 && ok) {
    ws.saved_errno = errno != 0 ? errno : EIO;
    ok = false;
  }
  if (ok && !direct && ::rename(temp.c_str(), target.c_str()) != 0) {
    ws.saved_errno = errno;
    ok = false;
  }
  if (!ok) {
    if (!direct) ::unlink(temp.c_str());
    const char* cause = ws.saved_errno != 0         ? std::strerror(ws.saved_errno)
                        : ws.png_message != nullptr ? ws.png_message
                                                    : "unknown error";
    error = describe(path, cause);
  }
  return ok;
}

}  // namespace graphics

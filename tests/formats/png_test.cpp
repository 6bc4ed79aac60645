#include "graphics/formats/png.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "graphics/formats/atomic_file.h"
#include "graphics/formats/deflate/deflate.h"
#include "png_read.h"

namespace fs = std::filesystem;

namespace graphics {
namespace {

// A frame where every index appears and neighbouring pixels differ, so a
// swapped row, a shifted column or a wrong index would show.
Framebuffer test_frame(int width, int height) {
  Framebuffer frame(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      frame.row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 3 + x / 5) % 16);
  }
  return frame;
}

// What a forked writer reported through the pipe, read to its end, and
// its wait status once it has ended.
std::string child_report(int fd, pid_t pid, int& status) {
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  status = -1;
  if (waitpid(pid, &status, 0) != pid) ADD_FAILURE() << "waitpid: " << std::strerror(errno);
  return report;
}

class PngFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/png_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(PngFiles, RoundTripKeepsIndicesAndPalette) {
  struct Size {
    int w, h;
  };
  for (Size size : {Size{640, 480}, Size{1, 1}, Size{17, 3}}) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    Framebuffer frame = test_frame(size.w, size.h);
    fs::path path = dir_ / "frame.png";
    std::string error;
    ASSERT_TRUE(save_png(frame, path.string(), error)) << error;
    EXPECT_TRUE(error.empty());
    test::DecodedPng png = test::read_png(path.string());
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, static_cast<std::uint32_t>(size.w));
    EXPECT_EQ(png.height, static_cast<std::uint32_t>(size.h));
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 16u);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ((Rgb{png.palette[i].red, png.palette[i].green, png.palette[i].blue}), kPalette[i])
          << "palette entry " << i;
    }
    EXPECT_EQ(png.pixels, frame.pixels());
    EXPECT_EQ(entries(), std::vector<std::string>{"frame.png"}) << "temporary file left behind";
  }
}

// libpng, as the writer used it before it wrote its chunks itself: the
// header and palette by png_write_info, our zlib stream as one IDAT.
std::vector<std::uint8_t> libpng_bytes(const Framebuffer& frame) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width()),
               static_cast<png_uint_32>(frame.height()), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[kColours];
  for (int i = 0; i < kColours; ++i) palette[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
  png_set_PLTE(png, info, palette, kColours);
  png_write_info(png, info);
  const std::vector<std::uint8_t> idat = deflate_scanlines(frame);
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), idat.data(), idat.size());
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The chunks are written here, with a CRC-32 of our own: the files are the
// very bytes libpng wrote around the same stream.
TEST_F(PngFiles, BytesAreWhatLibpngWritesAroundTheStream) {
  for (const Framebuffer& frame : {test_frame(640, 480), test_frame(1, 1), test_frame(17, 3)}) {
    SCOPED_TRACE(std::to_string(frame.width()) + "x" + std::to_string(frame.height()));
    const std::vector<std::uint8_t> want = libpng_bytes(frame);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(png_bytes(frame), want);
    const fs::path path = dir_ / "frame.png";
    std::string error;
    ASSERT_TRUE(save_png(frame, path.string(), error)) << error;
    const std::string saved = contents(path);
    EXPECT_EQ(std::vector<std::uint8_t>(saved.begin(), saved.end()), want);
  }
}

TEST_F(PngFiles, ReplacesAnExistingFileAndFollowsLinks) {
  fs::path real = dir_ / "real.png";
  fs::path link = dir_ / "link.png";
  { std::ofstream(real) << "old"; }
  fs::create_symlink(real, link);
  Framebuffer frame = test_frame(8, 8);
  std::string error;
  ASSERT_TRUE(save_png(frame, link.string(), error)) << error;
  EXPECT_TRUE(fs::is_symlink(link)) << "the link itself was replaced";
  test::DecodedPng png = test::read_png(real.string());
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.pixels, frame.pixels());
  EXPECT_EQ(entries(), (std::vector<std::string>{"link.png", "real.png"}));
}

// A file replaced keeps its permissions, whatever the umask would give a
// new one; a new file gets the umask's. A read-only file is replaced only
// by one who may write it anyway (root); anyone else is refused, the file
// left as it is.
TEST_F(PngFiles, ReplacedFileKeepsItsPermissions) {
  const mode_t old_umask = ::umask(022);
  const fs::path kept = dir_ / "private.png", fresh = dir_ / "new.png";
  const struct {
    const char* name;
    fs::path path;
    mode_t before;  // 0: no file there yet
    mode_t after;
  } cases[] = {{"private", kept, 0600, 0600},
               {"read-only", kept, 0444, 0444},
               {"group-readable", kept, 0640, 0640},
               {"new", fresh, 0, 0644}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before != 0) {
      fs::remove(c.path);
      { std::ofstream(c.path) << "old"; }
      ASSERT_EQ(::chmod(c.path.c_str(), c.before), 0);
    }
    std::string error;
    if (c.before != 0 && ::access(c.path.c_str(), W_OK) != 0) {
      EXPECT_FALSE(save_png(test_frame(8, 8), c.path.string(), error));
      EXPECT_NE(error.find("read-only"), std::string::npos) << error;
      EXPECT_EQ(contents(c.path), "old");
      continue;
    }
    ASSERT_TRUE(save_png(test_frame(8, 8), c.path.string(), error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(c.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after);
    EXPECT_TRUE(test::read_png(c.path.string()).ok);
  }
  ::umask(old_umask);
}

// Each case: where the write goes, and what must be true of the final name
// afterwards. The error must name the path and say why.
TEST_F(PngFiles, FailedWritesReportAndLeaveNoFile) {
  Framebuffer frame = test_frame(640, 480);
  struct Case {
    std::string name;
    std::string path;
    std::string cause;  // strerror text expected in the message
  };
  std::vector<Case> cases = {
      {"missing folder", (dir_ / "no" / "such.png").string(), std::strerror(ENOENT)},
      {"path is a folder", dir_.string(), ""},
      {"proc cannot hold files", "/proc/chart_test.png", ""},
  };
  if (fs::exists("/dev/full")) cases.push_back({"full device", "/dev/full", std::strerror(ENOSPC)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(save_png(frame, c.path, error));
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    if (!c.cause.empty()) {
      EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    }
  }
  EXPECT_FALSE(fs::exists("/proc/chart_test.png"));
  if (fs::exists("/dev/full")) {
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
  EXPECT_TRUE(entries().empty());
}

// A folder where no file may be created. Root ignores permission bits, so
// it gets sysfs instead, where nobody can create files.
TEST_F(PngFiles, FolderThatRefusesNewFilesFails) {
  fs::path ro = dir_ / "ro";
  fs::create_directory(ro);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
  if (access(ro.c_str(), W_OK) == 0) ro = "/sys";
  std::string error;
  std::string path = (ro / "chart_test.png").string();
  EXPECT_FALSE(save_png(test_frame(4, 4), path, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_TRUE(error.find(std::strerror(EACCES)) != std::string::npos ||
              error.find(std::strerror(EROFS)) != std::string::npos)
      << error;
  EXPECT_FALSE(fs::exists(path));
  for (const auto& e : fs::directory_iterator(ro)) {
    EXPECT_EQ(e.path().string().find("chart_test.png"), std::string::npos) << e.path();
  }
}

// The save folder, made as mkdir -p makes it: the folders on the way too,
// through a link to a folder, and never over a file.
TEST_F(PngFiles, FoldersAreMadeOnTheWayAndNeverOverAFile) {
  { std::ofstream(dir_ / "file") << "a file"; }
  fs::create_directory(dir_ / "real");
  fs::create_symlink(dir_ / "real", dir_ / "link");
  const struct {
    const char* name;
    fs::path path;
    const char* error;  // "" when it is made
  } cases[] = {
      {"nested", dir_ / "a" / "b" / "c", ""},
      {"there already", dir_ / "a" / "b", ""},
      {"with a slash at the end", dir_.string() + "/d/e/", ""},
      {"through a link", dir_ / "link" / "inside", ""},
      {"a file in the way", dir_ / "file" / "x", std::strerror(ENOTDIR)},
      {"a file there", dir_ / "file", std::strerror(ENOTDIR)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error, checked;
    EXPECT_EQ(check_folders(c.path.string(), checked), *c.error == '\0') << checked;
    EXPECT_EQ(checked, c.error);
    EXPECT_EQ(make_folders(c.path.string(), error), *c.error == '\0') << error;
    EXPECT_EQ(error, c.error);
    if (*c.error == '\0') {
      EXPECT_TRUE(fs::is_directory(c.path));
    }
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "real" / "inside"));
  EXPECT_EQ(contents(dir_ / "file"), "a file");
}

// A write that stops half way (file size limit, as on a full disk) must
// leave the old file untouched and no partial file anywhere.
TEST_F(PngFiles, WriteCutOffMidwayKeepsTheOldFile) {
  fs::path path = dir_ / "chart.png";
  { std::ofstream(path) << "previous chart"; }
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{200, 200};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    bool ok = save_png(test_frame(640, 480), path.string(), error);
    [[maybe_unused]] ssize_t n = write(report[1], error.data(), error.size());
    _exit(ok ? 1 : 0);
  }
  close(report[1]);
  int status = 0;
  const std::string error = child_report(report[0], pid, status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "save_png reported success on a cut-off write";
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
  EXPECT_EQ(contents(path), "previous chart");
  EXPECT_EQ(entries(), std::vector<std::string>{"chart.png"});
}

// What the user's environment may do to a write in progress: a file size
// limit with SIGXFSZ at its default action (ulimit -f), or a signal that
// ends the program (Ctrl+C, kill) arriving mid-write. The target must end
// up complete or untouched, with no temporary file beside it, and a limit
// must be a reported failure, not a death.
TEST_F(PngFiles, SignalsDuringAWriteLeaveNoPartialFile) {
  struct Case {
    const char* name;
    const char* result;  // the target's contents afterwards
    rlim_t size_limit;   // RLIMIT_FSIZE in bytes, or RLIM_INFINITY
    int raise;           // signal raised half way through the write (the
                         // child must die of it), or 0
  };
  const Case cases[] = {
      {"file size limit", "previous chart", 200, 0},
      {"SIGTERM", "first half, second half", RLIM_INFINITY, SIGTERM},
      {"SIGINT", "first half, second half", RLIM_INFINITY, SIGINT},
      {"SIGHUP", "first half, second half", RLIM_INFINITY, SIGHUP},
  };
  const fs::path path = dir_ / "chart.png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(path, std::ios::trunc) << "previous chart"; }
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(report[0]);
      for (int signo : {SIGXFSZ, SIGTERM, SIGINT, SIGHUP}) std::signal(signo, SIG_DFL);
      rlimit limit{c.size_limit, c.size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
      std::string error;
      const bool ok = write_file_atomically(
          path.string(),
          [&c](std::FILE* file, WriteFailure& why) {
            std::fputs("first half, ", file);
            std::fflush(file);
            if (c.raise != 0) ::raise(c.raise);
            const std::string rest =
                c.size_limit == RLIM_INFINITY ? "second half" : std::string(4096, 'x');
            if (std::fputs(rest.c_str(), file) < 0 || std::fflush(file) != 0) {
              why.saved_errno = errno;
              return false;
            }
            return true;
          },
          error);
      [[maybe_unused]] ssize_t n = write(report[1], error.data(), error.size());
      _exit(ok ? 0 : 1);
    }
    close(report[1]);
    int status = 0;
    const std::string error = child_report(report[0], pid, status);
    if (c.raise != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.raise) << "status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 1) << "a cut-off write reported success";
      EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
    }
    EXPECT_EQ(contents(path), c.result);
    EXPECT_EQ(entries(), std::vector<std::string>{"chart.png"}) << "temporary file left behind";
  }
}

}  // namespace
}  // namespace graphics

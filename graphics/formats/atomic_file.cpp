#include "graphics/formats/atomic_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace graphics {
namespace {

std::string describe(const std::string& path, const char* cause) {
  return "cannot write " + path + ": " + cause;
}

// Where the bytes go first: a fresh file beside target, created with the
// usual permissions (0666 less the umask) so the renamed file looks like
// any other the user creates (one that replaces a file gets that file's).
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

// While a temporary file exists: the signals that end the program are
// held, so that one that comes meanwhile acts once the file is renamed or
// removed, and SIGXFSZ is ignored, so that a file size limit fails the
// write (EFBIG, reported) instead of killing the program. Either way no
// cut-off file is left beside the target.
class TempFileSignals {
 public:
  TempFileSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signo);
    held_ = ::pthread_sigmask(SIG_BLOCK, &ending, &old_mask_) == 0;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ignored_ = ::sigaction(SIGXFSZ, &ignore, &old_xfsz_) == 0;
  }
  ~TempFileSignals() {
    if (ignored_) ::sigaction(SIGXFSZ, &old_xfsz_, nullptr);
    if (held_) ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  TempFileSignals(const TempFileSignals&) = delete;
  TempFileSignals& operator=(const TempFileSignals&) = delete;

 private:
  sigset_t old_mask_{};
  struct sigaction old_xfsz_ {};
  bool held_ = false, ignored_ = false;
};

// While a save writes: SIGPIPE held, so that a pipe or FIFO whose reader
// has gone fails the write (EPIPE, reported as a failed save) instead of
// ending the program; the signal the write raised is then taken, unless
// one was pending before.
class BrokenPipeHeld {
 public:
  BrokenPipeHeld() {
    sigemptyset(&only_);
    sigaddset(&only_, SIGPIPE);
    sigset_t pending;
    was_pending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    held_ = ::pthread_sigmask(SIG_BLOCK, &only_, &old_mask_) == 0;
  }
  ~BrokenPipeHeld() {
    if (!held_) return;
    const timespec now{};
    if (!was_pending_) {
      while (::sigtimedwait(&only_, nullptr, &now) == SIGPIPE) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  BrokenPipeHeld(const BrokenPipeHeld&) = delete;
  BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;

 private:
  sigset_t only_{}, old_mask_{};
  bool held_ = false, was_pending_ = false;
};

}  // namespace

bool write_file_atomically(const std::string& path,
                           const std::function<bool(std::FILE*, WriteFailure&)>& write,
                           std::string& error) {
  error.clear();
  std::string target = path;
  struct stat st_path {};
  if (::lstat(path.c_str(), &st_path) == 0 && S_ISLNK(st_path.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  struct stat st_target {};
  const bool exists = ::stat(target.c_str(), &st_target) == 0;
  const bool direct = exists && !S_ISREG(st_target.st_mode) && !S_ISDIR(st_target.st_mode);

  const BrokenPipeHeld broken_pipe;
  // A device or pipe may block for as long as its reader likes: only the
  // temporary file, which is written at once, holds the signals.
  std::optional<TempFileSignals> signals;
  if (!direct) signals.emplace();
  std::string temp;
  const int fd =
      direct ? ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC) : create_temp(target, temp);
  if (fd < 0) {
    error = describe(path, std::strerror(errno));
    return false;
  }
  // A file replaced keeps its permissions: a chart made private (0600)
  // must not come back readable by all.
  if (!direct && exists && S_ISREG(st_target.st_mode)) ::fchmod(fd, st_target.st_mode & 0777);
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    error = describe(path, std::strerror(errno));
    ::close(fd);
    if (!direct) ::unlink(temp.c_str());
    return false;
  }

  WriteFailure why;
  bool ok = write(file, why);
  if (ok && std::fflush(file) != 0) {
    why.saved_errno = errno;
    ok = false;
  }
  errno = 0;
  if (std::fclose(file) != 0 && ok) {
    why.saved_errno = errno != 0 ? errno : EIO;
    ok = false;
  }
  if (ok && !direct && ::rename(temp.c_str(), target.c_str()) != 0) {
    why.saved_errno = errno;
    ok = false;
  }
  if (!ok) {
    if (!direct) ::unlink(temp.c_str());
    const char* cause = why.saved_errno != 0     ? std::strerror(why.saved_errno)
                        : why.message != nullptr ? why.message
                                                 : "unknown error";
    error = describe(path, cause);
  }
  return ok;
}

}  // namespace graphics

#include "graphics/formats/atomic_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace graphics {
namespace {

std::string describe(const std::string& path, const std::string& cause) {
  return "cannot write " + path + ": " + cause;
}

// A descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// Where a path leads once its links are followed: the folder, open, and a
// name in it, with what that name is (exists false: nothing yet). A /proc
// link to what has no path (a pipe, a terminal, a deleted file) is opened
// through the kernel instead: `opened` is then the descriptor to write.
struct Place {
  Fd folder;
  std::string name;
  std::string shown;    // the name's path as followed, for messages
  bool linked = false;  // a link was followed on the way
  bool exists = false;
  struct stat st {};
  Fd opened;
};

// The rule of the kernel's fs.protected_symlinks, kept whatever that
// setting says (0 on many systems, and in containers): a link in a
// sticky folder anyone may write to (/tmp, a shared drop folder) is
// followed only when it belongs to that folder's owner or to the one who
// follows it. Another user's link there may point anywhere the victim can
// write, and is the classic way to make them overwrite it.
bool may_follow(const struct stat& folder, const struct stat& link) {
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return link.st_uid == folder.st_uid || link.st_uid == ::geteuid();
}

constexpr int kMaxLinks = 40;   // as the kernel's limit (ELOOP)
constexpr int kMaxMade = 4096;  // folders made on one path

// The components of a path, last first, for popping in order.
void push_components(std::string_view path, std::vector<std::string>& pending) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > at) parts.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  // A path that ends in a slash, "." or ".." names a folder; "." stands for it.
  if (!path.empty() && path.back() == '/') parts.emplace_back(".");
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

Fd open_folder(const char* path) { return Fd(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC)); }

// Follows path a component at a time, every link on the way, in the
// folders too, checked against may_follow before it is read. Each step
// opens the component itself (O_PATH, O_NOFOLLOW), so the link judged is
// the link read, and the folder the file goes into is held open. With
// kMake the whole path is a folder, made where missing (place then holds
// it as its folder, with the name "."); with kCheck it is a folder too,
// followed as far as it exists and made nowhere. False, with why, when the
// path cannot be followed.
enum class Folders { kNone, kMake, kCheck };

bool follow(const std::string& path, Folders folders, Place& place, std::string& why) {
  const bool make_folders = folders != Folders::kNone;
  std::vector<std::string> pending;
  if (make_folders) pending.emplace_back(".");
  push_components(path, pending);
  Fd folder = open_folder(!path.empty() && path[0] == '/' ? "/" : ".");
  std::string shown = !path.empty() && path[0] == '/' ? "/" : "";
  int links = 0, made = 0;
  if (folder.get() < 0 || pending.empty()) {
    why = std::strerror(folder.get() < 0 ? errno : ENOENT);
    return false;
  }
  while (!pending.empty()) {
    place.linked = links > 0;
    const std::string name = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    if (last && make_folders) {  // the "." that stands for the folder made
      place.folder = std::move(folder);
      place.name = ".";
      place.shown = shown;
      return true;
    }
    if (last && (name == "." || name == "..")) {
      why = std::strerror(EISDIR);
      return false;
    }
    if (name == ".") continue;
    Fd fd(::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
      if (errno == ENOENT && last) {  // a new file
        place.folder = std::move(folder);
        place.name = name;
        place.shown = shown + name;
        return true;
      }
      if (errno == ENOENT && folders == Folders::kCheck) return true;  // the rest is to be made
      if (errno == ENOENT && folders == Folders::kMake && ++made <= kMaxMade &&
          (::mkdirat(folder.get(), name.c_str(), 0777) == 0 || errno == EEXIST)) {
        pending.push_back(name);  // made: now it is followed as any other
        continue;
      }
      why = std::strerror(errno);
      return false;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (last) {
        place.folder = std::move(folder);
        place.name = name;
        place.shown = shown + name;
        place.exists = true;
        place.st = st;
        return true;
      }
      if (!S_ISDIR(st.st_mode)) {
        why = std::strerror(ENOTDIR);
        return false;
      }
      folder = std::move(fd);
      shown += name + "/";
      continue;
    }
    struct stat folder_st {};
    if (::fstat(folder.get(), &folder_st) != 0) {
      why = std::strerror(errno);
      return false;
    }
    if (!may_follow(folder_st, st)) {
      why = links == 0 && last ? "it is a symbolic link of " : "the symbolic link ";
      if (links != 0 || !last) why += shown + name + " is one of ";
      why += "another user (uid " + std::to_string(st.st_uid) +
             ") in a folder that anyone may write to (sticky), so it is not followed";
      return false;
    }
    if (++links > kMaxLinks) {
      why = std::strerror(ELOOP);
      return false;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t got = ::readlinkat(fd.get(), "", target.data(), target.size());
    if (got < 0 || static_cast<std::size_t>(got) >= target.size()) {
      why = std::strerror(got < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    target.resize(static_cast<std::size_t>(got));
    // /proc's links to descriptors and the like lead where their text
    // need not: a pipe ("pipe:[123]"), a deleted file. Where the text is
    // not a path to the same file, the kernel follows them.
    struct statfs fs {};
    struct stat real {};
    if (::fstatfs(folder.get(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC &&
        ::fstatat(folder.get(), name.c_str(), &real, 0) == 0) {
      struct stat named {};
      const bool same = target.starts_with('/') && ::stat(target.c_str(), &named) == 0 &&
                        named.st_dev == real.st_dev && named.st_ino == real.st_ino;
      if (!same && last) {
        // Opening a FIFO waits for its reader, as writing to it would.
        place.opened =
            Fd(::openat(folder.get(), name.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
        if (place.opened.get() < 0) {
          why = std::strerror(errno);
          return false;
        }
        place.shown = shown + name;
        return true;
      }
      if (!same) {
        Fd inside(::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (inside.get() < 0) {
          why = std::strerror(errno);
          return false;
        }
        folder = std::move(inside);
        shown += name + "/";
        continue;
      }
    }
    if (target.starts_with('/')) {
      folder = open_folder("/");
      shown = "/";
      if (folder.get() < 0) {
        why = std::strerror(errno);
        return false;
      }
    }
    push_components(target, pending);
    if (pending.empty()) pending.emplace_back(".");  // a link to "/"
  }
  why = std::strerror(EISDIR);
  return false;
}

// Where the bytes go first: a fresh file beside the target, in its folder,
// created with the usual permissions (0666 less the umask) so the renamed
// file looks like any other the user creates (one that replaces a file
// gets that file's).
int create_temp(const Place& place, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = place.name + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    int fd =
        ::openat(place.folder.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
  Place place;
  if (std::string why; !follow(path, Folders::kNone, place, why)) {
    error = describe(path, why);
    return false;
  }
  if (place.exists && S_ISDIR(place.st.st_mode)) {
    error = describe(path, std::strerror(EISDIR));
    return false;
  }
  const bool replaces = place.exists && S_ISREG(place.st.st_mode);
  // Replacing a file by renaming needs only the folder's permission: the
  // file's own must allow it too, as writing into it would need.
  if (replaces && ::faccessat(place.folder.get(), place.name.c_str(), W_OK,
                              AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    const int cause = errno;
    error = describe(
        path, std::string(std::strerror(cause)) + " (" +
                  (place.linked ? place.shown + ", where it leads," : std::string("the file")) +
                  (cause == EACCES || cause == EPERM ? " is read-only to you" : "") +
                  " and is left as it is)");
    return false;
  }
  const bool direct = place.opened.get() >= 0 || (place.exists && !replaces);

  const BrokenPipeHeld broken_pipe;
  // A device or pipe may block for as long as its reader likes: only the
  // temporary file, which is written at once, holds the signals.
  std::optional<TempFileSignals> signals;
  if (!direct) signals.emplace();
  std::string temp;
  const int fd = place.opened.get() >= 0 ? place.opened.release()
                 : direct                ? ::openat(place.folder.get(), place.name.c_str(),
                                                    O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)
                                         : create_temp(place, temp);
  if (fd < 0) {
    error = describe(path, std::strerror(errno));
    return false;
  }
  // A file replaced keeps its permissions: a chart made private (0600)
  // must not come back readable by all.
  if (replaces) ::fchmod(fd, place.st.st_mode & 0777);
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    error = describe(path, std::strerror(errno));
    ::close(fd);
    if (!direct) ::unlinkat(place.folder.get(), temp.c_str(), 0);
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
  // The rename replaces whatever the name is then, a link too, and never
  // follows it.
  if (ok && !direct &&
      ::renameat(place.folder.get(), temp.c_str(), place.folder.get(), place.name.c_str()) != 0) {
    why.saved_errno = errno;
    ok = false;
  }
  if (!ok) {
    if (!direct) ::unlinkat(place.folder.get(), temp.c_str(), 0);
    const char* cause = why.saved_errno != 0     ? std::strerror(why.saved_errno)
                        : why.message != nullptr ? why.message
                                                 : "unknown error";
    error = describe(path, cause);
  }
  return ok;
}

bool make_folders(const std::string& path, std::string& error) {
  error.clear();
  Place place;
  std::string why;
  if (!follow(path, Folders::kMake, place, why)) {
    error = why;
    return false;
  }
  return true;
}

bool check_folders(const std::string& path, std::string& error) {
  error.clear();
  Place place;
  return follow(path, Folders::kCheck, place, error);
}

bool write_bytes_atomically(const std::string& path, std::string_view bytes, std::string& error) {
  return write_file_atomically(
      path,
      [bytes](std::FILE* file, WriteFailure& why) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return true;
        why.saved_errno = errno;
        return false;
      },
      error);
}

}  // namespace graphics

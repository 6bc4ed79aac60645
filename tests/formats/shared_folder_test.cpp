// Saving into a folder others may write to (/tmp, a shared drop folder):
// a link another user planted there must not make the one who saves
// replace a file of theirs, and no save replaces a file its own write
// permission protects. Each case saves as a user of its own, so the test
// needs root, which makes the folder's owner, another user and the one
// who saves out of plain user ids (none of them needs an account).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "graphics/formats/atomic_file.h"

namespace fs = std::filesystem;

namespace graphics {
namespace {

constexpr uid_t kRoot = 0;
constexpr uid_t kFolderOwner = 64101;  // owns the shared folder
constexpr uid_t kOther = 64102;        // plants links in it
constexpr uid_t kUser = 64103;         // saves, and owns the victim's files

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs act as uid (and its gid alone) in a child process; returns what it
// returned, error what it said.
bool as_user(uid_t uid, const std::function<bool(std::string&)>& act, std::string& error) {
  int report[2];
  if (pipe(report) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 ||
        setresuid(uid, uid, uid) != 0) {
      _exit(2);
    }
    std::string why;
    const bool ok = act(why);
    [[maybe_unused]] const ssize_t n = write(report[1], why.data(), why.size());
    _exit(ok ? 0 : 1);
  }
  close(report[1]);
  char buffer[1024];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) {
    error.append(buffer, static_cast<std::size_t>(n));
  }
  close(report[0]);
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not become uid " << uid;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Saves "new chart" to path as uid.
bool save_as(uid_t uid, const fs::path& path, std::string& error) {
  return as_user(
      uid,
      [&path](std::string& why) {
        return write_file_atomically(
            path.string(),
            [](std::FILE* file, WriteFailure& failure) {
              if (std::fputs("new chart", file) >= 0) return true;
              failure.saved_errno = errno;
              return false;
            },
            why);
      },
      error);
}

class SharedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "needs root, to save as users of its own: the rule for links in shared "
                      "folders is not tested";
    }
    char name[] = "/tmp/shared_folder_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    base_ = name;
    ASSERT_EQ(chmod(base_.c_str(), 0755), 0);
    shared_ = base_ / "shared";
    home_ = base_ / "home";
    fs::create_directory(shared_);
    fs::create_directory(home_);
    ASSERT_EQ(chown(shared_.c_str(), kFolderOwner, kFolderOwner), 0);
    ASSERT_EQ(chmod(shared_.c_str(), 01777), 0);  // as /tmp
    ASSERT_EQ(chown(home_.c_str(), kUser, kUser), 0);
    ASSERT_EQ(chmod(home_.c_str(), 0755), 0);
  }
  void TearDown() override {
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
  }

  // A file of the user's, with this mode.
  fs::path user_file(const fs::path& path, mode_t mode) {
    std::ofstream(path) << "old";
    EXPECT_EQ(chown(path.c_str(), kUser, kUser), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  }
  // A link at `at` to `to`, owned by uid.
  void link_of(uid_t uid, const fs::path& to, const fs::path& at) {
    fs::create_symlink(to, at);
    EXPECT_EQ(lchown(at.c_str(), uid, uid), 0);
  }

  fs::path base_, shared_, home_;
};

// Each case: a link or file at the shared folder's pie.png, saved to as a
// user. The victim is the user's own file in their own folder.
TEST_F(SharedFolder, LinksAreFollowedAsTheKernelsRuleAllowsAndFilesReplacedAsTheirModeAllows) {
  const struct {
    const char* name;
    uid_t link_owner;  // the link at pie.png; kRoot: no link, the file itself is there
    mode_t mode;       // the file's
    uid_t saver;
    bool saved;
    const char* why;  // in the error, when not saved
  } cases[] = {
      {"another user's link to a read-only file", kOther, 0444, kUser, false,
       "symbolic link of another user (uid 64102) in a folder that anyone may write to"},
      {"another user's link to a file the user may write", kOther, 0644, kUser, false,
       "symbolic link of another user (uid 64102)"},
      {"another user's link, saved by root", kOther, 0644, kRoot, false,
       "symbolic link of another user (uid 64102)"},
      {"the user's own link", kUser, 0644, kUser, true, ""},
      {"the folder owner's link", kFolderOwner, 0600, kUser, true, ""},
      {"the user's own link to a read-only file", kUser, 0444, kUser, false,
       ", where it leads, is read-only to you and is left as it is)"},
      {"a read-only file of the user's", kRoot, 0444, kUser, false,
       "Permission denied (the file is read-only to you and is left as it is)"},
      {"a writable file of the user's", kRoot, 0640, kUser, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = shared_ / "pie.png";
    const fs::path victim = c.link_owner == kRoot ? at : home_ / "report.png";
    fs::remove(at);
    user_file(victim, c.mode);
    if (c.link_owner != kRoot) link_of(c.link_owner, victim, at);

    std::string error;
    EXPECT_EQ(save_as(c.saver, at, error), c.saved) << error;
    EXPECT_EQ(contents(victim), c.saved ? "new chart" : "old");
    struct stat st {};
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << "the file's permissions changed";
    if (c.link_owner != kRoot) {
      EXPECT_TRUE(fs::is_symlink(at)) << "the link itself was replaced";
    }
    if (!c.saved) {
      EXPECT_NE(error.find(at.string()), std::string::npos) << error;
      EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
    // No temporary file is left beside either.
    for (const fs::path& folder : {shared_, home_}) {
      for (const auto& e : fs::directory_iterator(folder)) {
        const std::string entry = e.path().filename().string();
        EXPECT_TRUE(entry == "pie.png" || entry == "report.png") << entry;
      }
    }
    fs::remove(victim);
  }
}

// The rule holds for every link on the way, not only the last: a folder
// planted as another user's link to the user's own folder.
TEST_F(SharedFolder, ALinkedFolderOnTheWayIsJudgedToo) {
  user_file(home_ / "pie.png", 0644);
  link_of(kOther, home_, shared_ / "charts");
  std::string error;
  EXPECT_FALSE(save_as(kUser, shared_ / "charts" / "pie.png", error));
  EXPECT_NE(error.find("the symbolic link " + (shared_ / "charts").string() +
                       " is one of another user (uid 64102)"),
            std::string::npos)
      << error;
  EXPECT_EQ(contents(home_ / "pie.png"), "old");

  // The user's own link to the same folder is followed.
  fs::remove(shared_ / "charts");
  link_of(kUser, home_, shared_ / "charts");
  error.clear();
  EXPECT_TRUE(save_as(kUser, shared_ / "charts" / "pie.png", error)) << error;
  EXPECT_EQ(contents(home_ / "pie.png"), "new chart");
}

// Making the save folder judges the links on the way alike: nothing is
// made inside the folder another user's link leads to.
TEST_F(SharedFolder, NoFolderIsMadeThroughAnotherUsersLink) {
  link_of(kOther, home_, shared_ / "charts");
  std::string error;
  EXPECT_FALSE(as_user(
      kUser,
      [this](std::string& why) { return make_folders((shared_ / "charts" / "new").string(), why); },
      error));
  std::string checked;
  EXPECT_FALSE(as_user(
      kUser,
      [this](std::string& why) {
        return check_folders((shared_ / "charts" / "new").string(), why);
      },
      checked));
  EXPECT_EQ(checked, error) << "checking and making judge alike";
  EXPECT_NE(error.find("the symbolic link " + (shared_ / "charts").string()), std::string::npos)
      << error;
  EXPECT_FALSE(fs::exists(home_ / "new"));
}

// In a folder that is not sticky, or not writable by all, the rule does
// not apply: a link there is followed whoever owns it, as the kernel does.
TEST_F(SharedFolder, ALinkInAPrivateFolderIsFollowedWhoeverOwnsIt) {
  const fs::path own = home_ / "charts";
  fs::create_directory(own);
  ASSERT_EQ(chown(own.c_str(), kUser, kUser), 0);
  user_file(home_ / "report.png", 0644);
  link_of(kOther, home_ / "report.png", own / "pie.png");
  std::string error;
  EXPECT_TRUE(save_as(kUser, own / "pie.png", error)) << error;
  EXPECT_EQ(contents(home_ / "report.png"), "new chart");
}

}  // namespace
}  // namespace graphics

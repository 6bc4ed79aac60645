// --save into a folder everyone may write to, as /tmp, where another user
// has planted a link to the saving user's own files: the link is not
// followed, the save fails with a message that says why, what can be saved
// is, and the status is 1. The program runs as a user of its own (setpriv,
// as for sway in the Wayland tests), so this needs root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/program/harness.h"

namespace {
namespace fs = std::filesystem;

constexpr uid_t kOther = 64102;  // plants the links
constexpr uid_t kUser = 64103;   // saves

class SharedSaveFolder : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as a user of its own";
    setpriv_ = harness::find_program("setpriv");
    if (setpriv_.empty()) GTEST_SKIP() << "setpriv is not installed";
    ASSERT_EQ(chmod(tmp_.path().c_str(), 0755), 0);
    fs::create_directory(shared_);
    fs::create_directory(home_);
    ASSERT_EQ(chmod(shared_.c_str(), 01777), 0);
    ASSERT_EQ(chown(home_.c_str(), kUser, kUser), 0);
  }

  // A link of the other user's at `at`, to `to`.
  static void plant(const fs::path& to, const fs::path& at) {
    fs::create_symlink(to, at);
    ASSERT_EQ(lchown(at.c_str(), kOther, kOther), 0);
  }

  // The typical chart saved to dir by the user.
  harness::Result save_as_user(const fs::path& dir) const {
    return harness::run(
        {setpriv_, "--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kUser),
         "--clear-groups", harness::chartmaker(), "--no-window", "--save", dir.string()},
        "Fruit\n3\napple 10\npear 20\nplum 30\n", {"HOME=" + home_.string()});
  }

  harness::TempDir tmp_;
  const fs::path shared_ = tmp_.path() / "shared", home_ = tmp_.path() / "home";
  std::string setpriv_;
};

TEST_F(SharedSaveFolder, AnotherUsersLinkIsNotFollowedAndTheChartsGoOn) {
  const fs::path victim = home_ / "thesis.pdf";
  std::ofstream(victim) << "years of work";
  ASSERT_EQ(chown(victim.c_str(), kUser, kUser), 0);
  ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
  plant(victim, shared_ / "pie.png");

  const harness::Result r = save_as_user(shared_);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "chartmaker: cannot write " + (shared_ / "pie.png").string() +
                       ": it is a symbolic link of another user (uid 64102) in a folder that "
                       "anyone may write to (sticky), so it is not followed\n");
  EXPECT_EQ(harness::slurp(victim), "years of work");
  EXPECT_TRUE(fs::is_symlink(shared_ / "pie.png"));
  graphics::Framebuffer bar(1, 1);
  std::string why;
  EXPECT_TRUE(harness::read_palette_png(shared_ / "bar.png", bar, why)) << why;
}

// The save folder itself planted as a link to the user's own folder: it
// is not followed, so nothing is made or written there.
TEST_F(SharedSaveFolder, AFolderLinkOfAnotherUserIsNotFollowed) {
  plant(home_, shared_ / "charts");
  const harness::Result r = save_as_user(shared_ / "charts" / "fruit");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cannot use " + (shared_ / "charts" / "fruit").string() +
                       " as a folder for the charts: the symbolic link " +
                       (shared_ / "charts").string() + " is one of another user (uid 64102)"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_empty(home_));
}

}  // namespace

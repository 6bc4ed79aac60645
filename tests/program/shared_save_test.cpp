// --save into a folder everyone may write to, as /tmp, where another user
// has planted pie.png as a link to a file of the one who saves: the link
// is not followed, the save fails with a message that says why, the bar
// chart is still saved, and the status is 1. The program runs as a user of
// its own (setpriv, as for sway in the Wayland tests), so this needs root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/program/harness.h"

namespace {
namespace fs = std::filesystem;

constexpr uid_t kOther = 64102;  // plants the link
constexpr uid_t kUser = 64103;   // saves

TEST(SharedSaveFolder, AnotherUsersLinkIsNotFollowedAndTheChartsGoOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as a user of its own";
  const std::string setpriv = harness::find_program("setpriv");
  if (setpriv.empty()) GTEST_SKIP() << "setpriv is not installed";
  harness::TempDir tmp;
  const fs::path& dir = tmp.path();
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const fs::path shared = dir / "shared", home = dir / "home";
  fs::create_directory(shared);
  fs::create_directory(home);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chown(home.c_str(), kUser, kUser), 0);
  const fs::path victim = home / "thesis.pdf";
  std::ofstream(victim) << "years of work";
  ASSERT_EQ(chown(victim.c_str(), kUser, kUser), 0);
  ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
  fs::create_symlink(victim, shared / "pie.png");
  ASSERT_EQ(lchown((shared / "pie.png").c_str(), kOther, kOther), 0);

  const harness::Result r = harness::run(
      {setpriv, "--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kUser),
       "--clear-groups", harness::chartmaker(), "--no-window", "--save", shared.string()},
      "Fruit\n3\napple 10\npear 20\nplum 30\n", {"HOME=" + home.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "chartmaker: cannot write " + (shared / "pie.png").string() +
                       ": it is a symbolic link of another user (uid 64102) in a folder that "
                       "anyone may write to (sticky), so it is not followed\n");
  EXPECT_EQ(harness::slurp(victim), "years of work");
  EXPECT_TRUE(fs::is_symlink(shared / "pie.png"));
  graphics::Framebuffer bar(1, 1);
  std::string why;
  EXPECT_TRUE(harness::read_palette_png(shared / "bar.png", bar, why)) << why;
}

// The save folder itself planted as a link to the user's own folder: it
// is not followed, so nothing is made or written there, and nothing is asked.
TEST(SharedSaveFolder, AFolderLinkOfAnotherUserIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as a user of its own";
  const std::string setpriv = harness::find_program("setpriv");
  if (setpriv.empty()) GTEST_SKIP() << "setpriv is not installed";
  harness::TempDir tmp;
  const fs::path& dir = tmp.path();
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const fs::path shared = dir / "shared", home = dir / "home";
  fs::create_directory(shared);
  fs::create_directory(home);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chown(home.c_str(), kUser, kUser), 0);
  fs::create_symlink(home, shared / "charts");
  ASSERT_EQ(lchown((shared / "charts").c_str(), kOther, kOther), 0);

  const harness::Result r = harness::run(
      {setpriv, "--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kUser),
       "--clear-groups", harness::chartmaker(), "--no-window", "--save",
       (shared / "charts" / "fruit").string()},
      "Fruit\n3\napple 10\npear 20\nplum 30\n", {"HOME=" + home.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cannot use " + (shared / "charts" / "fruit").string() +
                       " as a folder for the charts: the symbolic link " +
                       (shared / "charts").string() + " is one of another user (uid 64102)"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_empty(home));
}

}  // namespace

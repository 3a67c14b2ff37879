// The per-user data folder and the path helpers the settings file and the preset
// library stand on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

#include "IPlugPaths.h"
#include "TempDataHome.h"

namespace fs = std::filesystem;

namespace {

// The order under test: an absolute XDG_DATA_HOME is used as given; an empty or relative one falls
// back to HOME plus /.local/share; with HOME unset or empty, the current user's home directory
// from the password database is used instead.
TEST(Paths, UserDataFolderFollowsXdgThenHomeThenPasswordDatabase)
{
  TempDataHome home;
  EXPECT_EQ(iplug::GetUserDataFolder(), home.DataFolder());

  // Both values are rejected the same way. The quoted value is streamed into the failure message
  // so a failing case names itself.
  for (const char* unusable : {"", "relative/data"})
  {
    setenv("XDG_DATA_HOME", unusable, 1);
    EXPECT_EQ(iplug::GetUserDataFolder(), home.Root() + "/.local/share") << '"' << unusable << '"';
  }

  // With XDG out of the way, only the HOME cases below decide the result.
  unsetenv("XDG_DATA_HOME");
  for (bool unset : {true, false})
  {
    // An absent HOME and an empty HOME must both fall through to the password entry.
    if (unset)
      unsetenv("HOME");
    else
      setenv("HOME", "", 1);
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(iplug::GetUserDataFolder(), std::string(pw->pw_dir) + "/.local/share");
  }
}

TEST(Paths, JoinPathPutsOneSlashBetweenPieces)
{
  EXPECT_EQ(iplug::JoinPath("/a", {"b", "c"}), "/a/b/c");
  // Extra slashes at either end of a piece collapse to one separator, and empty and null pieces
  // are skipped. A trailing slash on the last piece is kept.
  EXPECT_EQ(iplug::JoinPath("/a/", {"/b", "", nullptr, "c/"}), "/a/b/c/");
  EXPECT_EQ(iplug::JoinPath("", {"b"}), "") << "no relative path from a missing base";
  EXPECT_EQ(iplug::ParentFolder("/a/b/.settings"), "/a/b");
  // A top-level entry's parent is the root, and a bare name with no slash has no parent, so it
  // yields an empty string.
  EXPECT_EQ(iplug::ParentFolder("/x"), "/");
  EXPECT_EQ(iplug::ParentFolder("x"), "");
}

TEST(Paths, CreateFoldersMakesEveryMissingLevel)
{
  TempDataHome home;
  // The doubled and trailing slashes must not make creation fail.
  const std::string deep = home.Root() + "/one/two//three/";
  EXPECT_TRUE(iplug::CreateFolders(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(iplug::CreateFolders(deep)) << "existing folders are fine";
  EXPECT_TRUE(iplug::PathExists(home.Root() + "/one/two"));

  std::ofstream(home.Root() + "/file") << "x";
  // A regular file at the target, or at a level on the way to it, makes creation fail, and so does
  // an empty path.
  EXPECT_FALSE(iplug::CreateFolders(home.Root() + "/file"));
  EXPECT_FALSE(iplug::CreateFolders(home.Root() + "/file/below"));
  EXPECT_FALSE(iplug::CreateFolders(""));

  // A dangling link is something at that path.
  fs::create_symlink(home.Root() + "/nowhere", home.Root() + "/link");
  // PathExists looks at the link itself and not at its target.
  EXPECT_TRUE(iplug::PathExists(home.Root() + "/link"));
  EXPECT_FALSE(iplug::PathExists(home.Root() + "/nowhere"));
}

} // namespace

#include "base/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

TEST(FilesTest, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporaries) {
  testing::TempHome home;
  const auto path = home.path() / "Snapshot.json";
  EXPECT_FALSE(readFile(path));
  ASSERT_TRUE(writeFileAtomically(path, "first, longer contents").ok());
  ASSERT_TRUE(writeFileAtomically(path, "second", 0600).ok());
  EXPECT_EQ(readFile(path), "second");

  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.path())) ++entries;
  EXPECT_EQ(entries, 2) << "the file and the runtime folder only";
}

TEST(FilesTest, FailedWriteReportsWhyAndKeepsThePreviousFile) {
  testing::TempHome home;
  const auto missingFolder = home.path() / "no-such-folder" / "Settings.json";
  const Status status = writeFileAtomically(missingFolder, "{}");
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(status.description().empty());

  const auto path = home.path() / "Settings.json";
  ASSERT_TRUE(writeFileAtomically(path, "kept").ok());
  // A directory in the way of the rename.
  const auto blocked = home.path() / "blocked";
  std::filesystem::create_directories(blocked / "inside");
  EXPECT_FALSE(writeFileAtomically(blocked, "x").ok());
  EXPECT_EQ(readFile(path), "kept");
}

TEST(FilesTest, XdgFoldersHonourVariablesThenHome) {
  testing::TempHome home;
  EXPECT_EQ(xdgConfigHome(), home.configHome());
  EXPECT_EQ(xdgDataHome(), home.dataHome());
  EXPECT_EQ(xdgRuntimeDir(), home.runtimeDir());

  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(xdgConfigHome(), home.path() / ".config");
  EXPECT_EQ(xdgDataHome(), home.path() / ".local/share");
  EXPECT_FALSE(xdgRuntimeDir());
  ::unsetenv("HOME");
  EXPECT_FALSE(xdgConfigHome());
}

TEST(FilesTest, EnsureDirectoryCreatesParentsWithTheGivenMode) {
  testing::TempHome home;
  const auto folder = home.path() / "a" / "b" / "c";
  ASSERT_TRUE(ensureDirectory(folder, 0700).ok());
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(ensureDirectory(folder).ok());
  testing::writeTextFile(home.path() / "file", "x");
  EXPECT_FALSE(ensureDirectory(home.path() / "file").ok());
}

}  // namespace
}  // namespace voltaro

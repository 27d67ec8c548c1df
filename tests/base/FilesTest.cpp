/*
 * Exercises the file helpers against a real file system: replacing a file through a temporary and
 * a rename, making private folders, finding the XDG folders and clearing temporaries of killed
 * writes. Each test builds its own TempHome, so no test meets another's files. That matters
 * because the process remembers which files it has already searched for stale temporaries, and
 * only a path that is new to it shows the first search. The umask and the environment belong to
 * the whole process too, so the tests that change them do so after the home is made.
 */
#include "base/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

// The second text is shorter on purpose: written in place over the first, it would leave "second
// longer contents".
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

// Fails at two different points: without the parent folder no temporary can be made, while a
// directory under the target's name stops the rename at the end.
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
  // HOME supplies the fallback for an unset variable and for a relative one alike.
  EXPECT_EQ(xdgConfigHome(), home.path() / ".config");
  EXPECT_EQ(xdgDataHome(), home.path() / ".local/share");
  // The runtime folder has no fallback below HOME, so without its variable there is none.
  EXPECT_FALSE(xdgRuntimeDir());
  ::unsetenv("HOME");
  EXPECT_FALSE(xdgConfigHome());
}

// A missing path gives 0, which matches no mode expected here. lstat reads a link's own mode, not
// its target's.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Sets the process's umask for the lifetime of the object.
class ScopedUmask {
 public:
  // umask() returns the mask it replaces, which is the only way to learn it, so it is stored for
  // the destructor.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST(FilesTest, FoldersAndFilesGetExactlyTheirModeWhateverTheUmask) {
  // 0277 also takes the owner's write bit: 0700 would come out as 0500 and 0600 as 0400, so a mode
  // merely passed to the creating call is not enough.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    testing::TempHome home;
    // Declared after the home, so the home is made under the usual umask and that umask is back
    // before the home is removed.
    ScopedUmask umask(mask);
    const auto folder = home.path() / "a" / "b" / "c";
    ASSERT_TRUE(ensureDirectory(folder).ok());
    for (const auto& made : {home.path() / "a", home.path() / "a" / "b", folder}) EXPECT_EQ(modeOf(made), 0700u);
    ASSERT_TRUE(writeFileAtomically(folder / "Settings.json", "{}").ok());
    EXPECT_EQ(modeOf(folder / "Settings.json"), 0600u);

    // A folder that was there keeps its mode.
    std::filesystem::permissions(home.path() / "a", std::filesystem::perms(0750));
    ASSERT_TRUE(ensureDirectory(home.path() / "a" / "d").ok());
    EXPECT_EQ(modeOf(home.path() / "a"), 0750u);
  }
}

TEST(FilesTest, EnsureDirectoryFailsWhereAFileStands) {
  testing::TempHome home;
  testing::writeTextFile(home.path() / "file", "x");
  EXPECT_FALSE(ensureDirectory(home.path() / "file").ok());
  // Here the file stands in the middle of the path, where a folder would be needed.
  EXPECT_FALSE(ensureDirectory(home.path() / "file" / "below").ok());
}

TEST(FilesTest, AWriteRemovesOnlyTheStaleTemporariesOfItsOwnFile) {
  testing::TempHome home;
  struct Case {
    const char* name;
    bool removed;
  };
  // Only a dot, the full file name, a dot and exactly six letters or digits count. The others miss
  // by one thing each: five or seven characters, a dash, no leading dot, another file's name, or
  // an X in place of the second dot; "damaged" has seven letters.
  const Case cases[] = {
      {".Snapshot.json.a1B2c3", true},   {".Snapshot.json.ZZZZZZ", true},   {".Snapshot.json.a1B2c", false},
      {".Snapshot.json.a1B2c3d", false}, {".Snapshot.json.a1-2c3", false},  {"Snapshot.json.a1B2c3", false},
      {".Settings.json.a1B2c3", false},  {".Snapshot.jsonXa1B2c3", false}, {".Snapshot.json.damaged", false},
  };
  for (const Case& c : cases) testing::writeTextFile(home.path() / c.name, "left by a killed write");
  std::filesystem::create_directory(home.path() / ".Snapshot.json.d1r2c3");  // not a file: not ours

  ASSERT_TRUE(writeFileAtomically(home.path() / "Snapshot.json", "{}").ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::filesystem::exists(home.path() / c.name), !c.removed);
  }
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / ".Snapshot.json.d1r2c3"));
}

TEST(FilesTest, OnlyTheFirstWriteOrLoadOfAFileLooksForStaleTemporaries) {
  testing::TempHome home;
  const auto file = home.path() / "Snapshot.json";
  const auto stale = home.path() / ".Snapshot.json.a1B2c3";
  testing::writeTextFile(stale, "left by a killed write");
  // The first write to this path in the process, so it searches the folder.
  ASSERT_TRUE(writeFileAtomically(file, "{}").ok());
  EXPECT_FALSE(std::filesystem::exists(stale));

  // This process leaves no temporary behind, so later writes skip the folder scan.
  testing::writeTextFile(stale, "left by a killed write");
  ASSERT_TRUE(writeFileAtomically(file, "[]").ok());
  EXPECT_TRUE(std::filesystem::exists(stale));
  // The owner's load at start looks again.
  removeStaleTemporaries(file);
  EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST(FilesTest, AWriteReplacesALinkInsteadOfWritingThroughIt) {
  testing::TempHome home;
  const auto target = home.path() / "target";
  testing::writeTextFile(target, "someone else's");
  std::filesystem::create_symlink(target, home.path() / "Snapshot.json");
  ASSERT_TRUE(writeFileAtomically(home.path() / "Snapshot.json", "{}").ok());
  // The rename replaces the directory entry, which is the link itself; opening the path for
  // writing would have followed it and changed the target.
  EXPECT_FALSE(std::filesystem::is_symlink(home.path() / "Snapshot.json"));
  EXPECT_EQ(readFile(home.path() / "Snapshot.json"), "{}");
  EXPECT_EQ(readFile(target), "someone else's");
}

}  // namespace
}  // namespace voltaro

/*
 * Checks that a watch on a group folder tells, through readChanges(), whether a named document or
 * the folder itself has changed since the previous call. It must also keep following the folder
 * while it, or folders above it, are missing or removed. Each test makes the watch in a temporary
 * home, then does one file operation at a time and reads the answer straight after. A call uses up
 * the queued events, so the order of steps matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/Files.h"
#include "tests/support/TempHome.h"
#include "tools/probe/GroupFolderWatch.h"

namespace voltaro::probe {
namespace {

// inotify queues its events during the system call that causes them, so
// each step can be read back at once, without waiting.
TEST(GroupFolderWatchTest, DocumentsReplacedWrittenOrRemovedAreChanges) {
  const testing::TempHome home;
  const auto folder = home.dataHome() / "group";
  ASSERT_TRUE(ensureDirectory(folder).ok());
  const auto watch = GroupFolderWatch::create(folder, {"Snapshot.json", "Settings.json"});
  ASSERT_TRUE(watch);
  // Creating the folder came before the watch, so it doesn't count as a change.
  EXPECT_FALSE(watch->readChanges());

  struct Step {
    const char* name;
    std::function<void()> action;
    bool changed;
  };
  // The steps share one folder and build on each other: the removal needs the snapshot written in
  // the first step. Both ways of writing must count, replacement by rename as well as writing in
  // place.
  const Step steps[] = {
      {"atomic write of the snapshot",
       [&] { ASSERT_TRUE(writeFileAtomically(folder / "Snapshot.json", "{}", 0644, FileSync::none).ok()); }, true},
      {"another file in the folder", [&] { testing::writeTextFile(folder / "notes.txt", "x"); }, false},
      {"settings written in place", [&] { testing::writeTextFile(folder / "Settings.json", "{}"); }, true},
      {"snapshot removed", [&] { std::filesystem::remove(folder / "Snapshot.json"); }, true},
      {"nothing happened", [] {}, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.action();
    // Had the first call left events behind, the step with notes.txt would wrongly read as a
    // change.
    EXPECT_EQ(watch->readChanges(), step.changed);
  }
}

TEST(GroupFolderWatchTest, FollowsTheFolderAppearingAndVanishing) {
  const testing::TempHome home;
  const auto folder = home.dataHome() / "group";
  ASSERT_TRUE(ensureDirectory(home.dataHome()).ok());
  const auto watch = GroupFolderWatch::create(folder, {"Snapshot.json"});
  ASSERT_TRUE(watch);

  // A document of the right name in a sibling folder is no change: the place counts, not just the
  // name.
  testing::writeTextFile(home.dataHome() / "other" / "Snapshot.json", "{}");
  EXPECT_FALSE(watch->readChanges());
  // The folder's arrival is itself a change, even while it holds no document.
  ASSERT_TRUE(ensureDirectory(folder).ok());
  EXPECT_TRUE(watch->readChanges());
  // Now the folder itself is watched.
  testing::writeTextFile(folder / "Snapshot.json", "{}");
  EXPECT_TRUE(watch->readChanges());
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(watch->readChanges());
  // And back to the parent until it comes again.
  ASSERT_TRUE(ensureDirectory(folder).ok());
  EXPECT_TRUE(watch->readChanges());
  // An inotify watch belongs to the directory itself, not its path, so the one on the removed
  // folder would stay silent here. This write is seen because the new folder is watched.
  testing::writeTextFile(folder / "Snapshot.json", "{}");
  EXPECT_TRUE(watch->readChanges());
}

// Started before the data folder exists (a fresh account): the nearest folder
// that exists is watched, one step down at a time, until the group folder.
TEST(GroupFolderWatchTest, WaitsForTheFoldersOnTheWayToAppear) {
  const testing::TempHome home;
  // If this folder existed already, the wait would start lower down and the first steps would test
  // nothing.
  ASSERT_FALSE(std::filesystem::exists(home.path() / ".local"));
  const auto folder = home.dataHome() / "group";
  const auto watch = GroupFolderWatch::create(folder, {"Snapshot.json"});
  ASSERT_TRUE(watch);

  struct Step {
    const char* name;
    std::function<void()> action;
    bool changed;
  };
  // Folders on the way report false, since there is nothing to read until the group folder exists.
  // A plain file with the next folder's name must not be taken for the folder, nor stop the wait
  // once it is gone. With "all at once", every level exists before the watch can step down, so it
  // must look at what is there instead of expecting one event per level.
  const Step steps[] = {
      {"a folder beside the way", [&] { std::filesystem::create_directory(home.path() / ".cache"); }, false},
      {"~/.local", [&] { std::filesystem::create_directory(home.path() / ".local"); }, false},
      {"a file named like the next folder", [&] { testing::writeTextFile(home.dataHome(), "x"); }, false},
      {"that file gone", [&] { std::filesystem::remove(home.dataHome()); }, false},
      {"~/.local/share", [&] { std::filesystem::create_directory(home.dataHome()); }, false},
      {"the group folder", [&] { std::filesystem::create_directory(folder); }, true},
      {"a document", [&] { testing::writeTextFile(folder / "Snapshot.json", "{}"); }, true},
      {"everything gone", [&] { std::filesystem::remove_all(home.path() / ".local"); }, true},
      {"all at once, as mkdir -p", [&] { ASSERT_TRUE(ensureDirectory(folder).ok()); }, true},
      {"a document again", [&] { testing::writeTextFile(folder / "Snapshot.json", "{}"); }, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.action();
    EXPECT_EQ(watch->readChanges(), step.changed);
  }
}

}  // namespace
}  // namespace voltaro::probe

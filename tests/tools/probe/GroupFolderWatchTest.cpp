#include <gtest/gtest.h>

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
  EXPECT_FALSE(watch->readChanges());

  struct Step {
    const char* name;
    std::function<void()> action;
    bool changed;
  };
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
    EXPECT_EQ(watch->readChanges(), step.changed);
  }
}

TEST(GroupFolderWatchTest, FollowsTheFolderAppearingAndVanishing) {
  const testing::TempHome home;
  const auto folder = home.dataHome() / "group";
  ASSERT_TRUE(ensureDirectory(home.dataHome()).ok());
  const auto watch = GroupFolderWatch::create(folder, {"Snapshot.json"});
  ASSERT_TRUE(watch);

  testing::writeTextFile(home.dataHome() / "other" / "Snapshot.json", "{}");
  EXPECT_FALSE(watch->readChanges());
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
  testing::writeTextFile(folder / "Snapshot.json", "{}");
  EXPECT_TRUE(watch->readChanges());
}

}  // namespace
}  // namespace voltaro::probe

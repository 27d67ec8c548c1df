/*
 * Checks the settings store in its file-backed and in-memory forms. Values are written through one
 * FileUserDefaults and read back through another on the same path, so they must have gone through
 * the JSON file. Further tests start from a damaged file, make a save fail, and count the
 * notifications observers get.
 */
#include "base/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

#include "base/Files.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

// Shared by the file-backed stores in these tests; at namespace scope it outlives each of them.
CallingThreadDiskSync diskSync;

TEST(UserDefaultsTest, KeepsEveryValueTypeAcrossInstancesAndTellsAbsentFromSet) {
  testing::TempHome home;
  const auto path = *FileUserDefaults::standardPath("org.voltaro.Voltaro");
  EXPECT_EQ(path, home.configHome() / "org.voltaro.Voltaro" / "UserDefaults.json");
  {
    // The inner block ends this instance before the next one is made, so the values below can come
    // only from the file.
    FileUserDefaults defaults(path, diskSync);
    EXPECT_FALSE(defaults.value("showsTimeLeft"));
    EXPECT_TRUE(defaults.boolValue("showsTimeLeft", true)) << "fallback applied on read";
    EXPECT_FALSE(std::filesystem::exists(path)) << "reading never writes";
    defaults.set("showsTimeLeft", false);
    defaults.set("autoLowPowerLevel", std::int64_t{20});
    defaults.set("menuBarPercentage", std::string("inside"));
    // The bytes 0x00 and 0xFF aren't plain text, so they show that raw data survives being stored
    // in JSON.
    defaults.set("batteryAlerts", Bytes{0x7B, 0x00, 0xFF});
  }
  FileUserDefaults reloaded(path, diskSync);
  // The result is an optional, and an empty one doesn't equal false. This passes only if false was
  // really stored.
  EXPECT_EQ(reloaded.boolValue("showsTimeLeft"), false);
  // A stored false has to win over the fallback of true.
  EXPECT_TRUE(reloaded.boolValue("showsTimeLeft", true) == false);
  EXPECT_EQ(reloaded.integerValue("autoLowPowerLevel"), 20);
  EXPECT_EQ(reloaded.stringValue("menuBarPercentage"), "inside");
  EXPECT_EQ(reloaded.dataValue("batteryAlerts"), (Bytes{0x7B, 0x00, 0xFF}));
  EXPECT_FALSE(reloaded.stringValue("autoLowPowerLevel")) << "another type reads as absent";
  reloaded.remove("autoLowPowerLevel");
  // A fresh instance reads the file again, which shows that the removal was saved and not just
  // made in memory.
  EXPECT_FALSE(FileUserDefaults(path, diskSync).value("autoLowPowerLevel"));
}

// As every document of ours: nothing in it is dropped silently by the next
// save. It is logged with its path and kept beside as ".damaged".
TEST(UserDefaultsTest, ADamagedFileIsLoggedKeptAsideAndReadsAsEmpty) {
  testing::TempHome home;
  const auto path = home.configHome() / "id" / "UserDefaults.json";
  const auto aside = path.string() + ".damaged";
  const std::string format = "The data couldn't be read because it isn't in the correct format.";
  struct Case {
    const char* name;
    std::function<void()> place;
    std::string reason;
    std::optional<std::string> keptAside;  // the copy's text, for a file
  };
  // The name stays empty because the loop uses the text itself as the name of such a case.
  const auto text = [&](std::string contents) {
    return Case{"", [&path, contents] { testing::writeTextFile(path, contents); }, format, contents};
  };
  // The first text is cut short; the others are well-formed JSON of a shape or value the store
  // refuses. One bad value rejects the whole file: in the last four texts opensOnHover is fine by
  // itself, yet it must read as absent.
  const Case cases[] = {
      text(R"({"opensOnHover": tru)"),
      text(R"([true])"),
      text(R"({"opensOnHover": true, "autoLowPowerLevel": 20.5})"),
      text(R"({"opensOnHover": true, "showsTimeLeft": null})"),
      text(R"({"opensOnHover": true, "batteryAlerts": {"data": "7g"}})"),
      text(R"({"opensOnHover": true, "hiddenDevices": ["watch"]})"),
      {"a folder", [&] { std::filesystem::create_directories(path / "inside"); }, "Is a directory", {}},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "Not a regular file", {}},
  };
  for (const Case& c : cases) {
    const std::string name = c.keptAside ? *c.keptAside : c.name;
    SCOPED_TRACE(name);
    // Removing the whole folder clears the file and its ".damaged" copy together. The folder is
    // then made again because mkfifo doesn't create parents.
    std::filesystem::remove_all(path.parent_path());
    std::filesystem::create_directories(path.parent_path());
    c.place();
    // Made before the store, so that the message about the damaged file is caught.
    ScopedLogCapture capture;

    FileUserDefaults defaults(path, diskSync);
    EXPECT_FALSE(defaults.value("opensOnHover"));
    EXPECT_EQ(capture.sink().messages("UserDefaults"),
              std::vector<std::string>{"Couldn't read " + path.string() + ": " + c.reason});
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
    if (c.keptAside) {
      EXPECT_EQ(readFile(aside), c.keptAside);
    }

    defaults.set("showsTimeLeft", false);
    // Only the new key is in the file, so nothing from the damaged text finds its way back.
    EXPECT_EQ(readFile(path), R"({"showsTimeLeft":false})");
    if (c.keptAside) {
      EXPECT_EQ(readFile(aside), c.keptAside) << "the save left the copy alone";
    }
  }
}

TEST(UserDefaultsTest, FailedSaveLogsAndKeepsTheChangeInMemory) {
  testing::TempHome home;
  // No folder can be made below a regular file, so the save fails whatever rights the test runs
  // with.
  testing::writeTextFile(home.path() / "blocker", "a file where a folder should be");
  ScopedLogCapture capture;
  FileUserDefaults defaults(home.path() / "blocker" / "UserDefaults.json", diskSync);
  defaults.set("hasPairedPhone", true);
  EXPECT_EQ(defaults.boolValue("hasPairedPhone"), true);
  const auto messages = capture.sink().messages("UserDefaults");
  // One message in all: the failed save logs, while loading from a path that can't exist stays
  // silent.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Couldn't save user defaults: ", 0), 0u) << messages[0];
}

TEST(UserDefaultsTest, WritesNotifyObserversWithTheKey) {
  MemoryUserDefaults defaults;
  std::vector<std::string> seen;
  const auto id = defaults.addObserver([&](const std::string& key) { seen.push_back(key); });
  defaults.set("opensOnHover", true);
  defaults.remove("opensOnHover");
  defaults.remove("opensOnHover");  // nothing to remove: no notification
  defaults.removeObserver(id);
  defaults.set("opensOnHover", false);
  // One entry is from the first set and one from the first remove. The last set comes after
  // removeObserver and adds none.
  EXPECT_EQ(seen, (std::vector<std::string>{"opensOnHover", "opensOnHover"}));
}

}  // namespace
}  // namespace voltaro

#include "base/UserDefaults.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/Files.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

CallingThreadDiskSync diskSync;

TEST(UserDefaultsTest, KeepsEveryValueTypeAcrossInstancesAndTellsAbsentFromSet) {
  testing::TempHome home;
  const auto path = *FileUserDefaults::standardPath("org.voltaro.Voltaro");
  EXPECT_EQ(path, home.configHome() / "org.voltaro.Voltaro" / "UserDefaults.json");
  {
    FileUserDefaults defaults(path, diskSync);
    EXPECT_FALSE(defaults.value("showsTimeLeft"));
    EXPECT_TRUE(defaults.boolValue("showsTimeLeft", true)) << "fallback applied on read";
    EXPECT_FALSE(std::filesystem::exists(path)) << "reading never writes";
    defaults.set("showsTimeLeft", false);
    defaults.set("autoLowPowerLevel", std::int64_t{20});
    defaults.set("menuBarPercentage", std::string("inside"));
    defaults.set("batteryAlerts", Bytes{0x7B, 0x00, 0xFF});
  }
  FileUserDefaults reloaded(path, diskSync);
  EXPECT_EQ(reloaded.boolValue("showsTimeLeft"), false);
  EXPECT_TRUE(reloaded.boolValue("showsTimeLeft", true) == false);
  EXPECT_EQ(reloaded.integerValue("autoLowPowerLevel"), 20);
  EXPECT_EQ(reloaded.stringValue("menuBarPercentage"), "inside");
  EXPECT_EQ(reloaded.dataValue("batteryAlerts"), (Bytes{0x7B, 0x00, 0xFF}));
  EXPECT_FALSE(reloaded.stringValue("autoLowPowerLevel")) << "another type reads as absent";
  reloaded.remove("autoLowPowerLevel");
  EXPECT_FALSE(FileUserDefaults(path, diskSync).value("autoLowPowerLevel"));
}

TEST(UserDefaultsTest, UnreadableFileReadsAsEmpty) {
  testing::TempHome home;
  const auto path = home.configHome() / "id" / "UserDefaults.json";
  testing::writeTextFile(path, "{\"opensOnHover\": tru");
  FileUserDefaults defaults(path, diskSync);
  EXPECT_FALSE(defaults.value("opensOnHover"));
}

TEST(UserDefaultsTest, FailedSaveLogsAndKeepsTheChangeInMemory) {
  testing::TempHome home;
  testing::writeTextFile(home.path() / "blocker", "a file where a folder should be");
  ScopedLogCapture capture;
  FileUserDefaults defaults(home.path() / "blocker" / "UserDefaults.json", diskSync);
  defaults.set("hasPairedPhone", true);
  EXPECT_EQ(defaults.boolValue("hasPairedPhone"), true);
  const auto messages = capture.sink().messages("UserDefaults");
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
  EXPECT_EQ(seen, (std::vector<std::string>{"opensOnHover", "opensOnHover"}));
}

}  // namespace
}  // namespace voltaro

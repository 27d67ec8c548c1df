/*
 * Checks the Linux adapters for battery charge limits, login autostart and the privileged helper
 * against plain files in a temporary home, with no real sysfs, systemd or root rights. The charge
 * tests build a fake power supply tree, then go through ChargeLimit down to the threshold file and
 * read that file back. The autostart tests compare the written desktop entry byte for byte and
 * feed hand-edited entries back in. The systemd tests cover the parts that need no bus: mapping
 * state names and showing the approval command.
 */
#include <gtest/gtest.h>

#include "base/Files.h"
#include "linux/system/HelperSocketClient.h"
#include "linux/system/SysfsChargeThreshold.h"
#include "linux/system/SystemdHelperService.h"
#include "linux/system/XdgAutostartLoginItem.h"
#include "system/ChargeLimit.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

using testing::TempHome;
using testing::writeTextFile;

class SysfsChargeThresholdTest : public ::testing::Test {
 protected:
  // Lays out one supply folder as sysfs does, each value ending in a newline. An empty scope
  // leaves the scope file out, and a supply with a threshold starts at 100.
  void addSupply(const std::string& name, const std::string& type, const std::string& scope, bool hasThreshold) {
    std::filesystem::path folder = home.path() / "sys" / name;
    writeTextFile(folder / "type", type + "\n");
    if (!scope.empty()) writeTextFile(folder / "scope", scope + "\n");
    if (hasThreshold) writeTextFile(folder / kChargeThresholdFile, "100\n");
  }
  std::filesystem::path root() const { return home.path() / "sys"; }

  TempHome home;
};

TEST_F(SysfsChargeThresholdTest, FindsTheSystemBatteryWithAThreshold) {
  addSupply("AC", "Mains", "", false);
  addSupply("BAT0", "Battery", "", false);
  addSupply("BAT1", "Battery", "", true);
  addSupply("hidpp_battery_0", "Battery", "Device", true);
  // BAT0 is a battery without a threshold file, and hidpp_battery_0 has one but its scope is
  // Device, so it belongs to a peripheral. BAT1 has no scope file at all and still counts as a
  // system battery.
  EXPECT_EQ(findChargeThresholdBattery(root()), root() / "BAT1");
}

TEST_F(SysfsChargeThresholdTest, NoThresholdFileMeansNoClient) {
  addSupply("BAT0", "Battery", "", false);
  addSupply("hidpp_battery_0", "Battery", "Device", true);
  EXPECT_EQ(makeSysfsChargeLimit(root()), nullptr);
  EXPECT_EQ(makeSysfsChargeLimit(home.path() / "missing"), nullptr);
  // With no usable battery the factory yields nothing for ChargeLimit to work with: it then offers
  // no limits and refuses even 100.
  ChargeLimit limit([this] { return makeHelperChargeLimit(root(), HelperEndpoint{}); });
  EXPECT_TRUE(limit.availableLimits().empty());
  EXPECT_FALSE(limit.setLimit(100));
}

TEST_F(SysfsChargeThresholdTest, OffersFiftyToNinetyFiveAndSetsThroughTheFile) {
  addSupply("BAT0", "Battery", "System", true);
  ScopedLogCapture logs;
  ChargeLimit limit([this] { return makeSysfsChargeLimit(root()); });
  // The list stops at 95, yet 100 can still be set below: it is the value that lifts the limit,
  // not one of the choices.
  EXPECT_EQ(limit.availableLimits(), (std::vector<std::int64_t>{50, 55, 60, 65, 70, 75, 80, 85, 90, 95}));
  EXPECT_EQ(limit.currentLimit(), 100);
  EXPECT_TRUE(limit.setLimit(80));
  EXPECT_EQ(readFile(root() / "BAT0" / kChargeThresholdFile), "80\n");
  EXPECT_EQ(limit.currentLimit(), 80);
  // 82 lies inside the range but is not one of the offered steps of five, so it is refused.
  EXPECT_FALSE(limit.setLimit(82));
  EXPECT_TRUE(limit.setLimit(100));
  EXPECT_EQ(readFile(root() / "BAT0" / kChargeThresholdFile), "100\n");

  struct Case {
    const char* contents;
    std::optional<std::int64_t> expected;
  };
  // The file is read anew on every query. Zero, text and values above 100 give no limit at all
  // instead of being clamped.
  const Case cases[] = {{"60\n", 60}, {"0\n", std::nullopt}, {"abc\n", std::nullopt}, {"300\n", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    writeTextFile(root() / "BAT0" / kChargeThresholdFile, c.contents);
    EXPECT_EQ(limit.currentLimit(), c.expected);
  }
}

TEST_F(SysfsChargeThresholdTest, HelperBackendReadsSysfsAndFailsWithoutHelper) {
  addSupply("BAT0", "Battery", "", true);
  ScopedLogCapture logs;
  ChargeLimit limit([this] {
    // No socket exists at this path. Reading still works because it goes straight to sysfs;
    // setting a limit needs the helper and fails.
    return makeHelperChargeLimit(root(), HelperEndpoint{home.path() / "no-helper.sock", {}, {}});
  });
  EXPECT_EQ(limit.availableLimits().size(), 10u);
  EXPECT_EQ(limit.currentLimit(), 100);
  EXPECT_FALSE(limit.setLimit(80));
  EXPECT_TRUE(logs.sink().contains("ChargeLimit", LogLevel::error,
                                   "Couldn't set the charge limit to 80: accepted 0, now 100"));
}

TEST(XdgAutostartLoginItemTest, WritesReadsAndRemovesTheEntry) {
  TempHome home;
  XdgAutostartLoginItem item(home.configHome() / "autostart", "app.voltaro.VoltaroMac", "/opt/My Apps/VoltaroMac");
  std::filesystem::path entry = home.configHome() / "autostart/app.voltaro.VoltaroMac.desktop";
  EXPECT_EQ(item.entryPath(), entry);
  EXPECT_EQ(item.status(), ServiceStatus::notRegistered);

  ASSERT_TRUE(item.registerItem().ok());
  EXPECT_EQ(readFile(entry),
            "[Desktop Entry]\nType=Application\nName=Voltaro\nExec=\"/opt/My Apps/VoltaroMac\"\n"
            "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(item.status(), ServiceStatus::enabled);

  // Spaces around the equals sign are allowed, and a hidden entry counts as not registered
  // although the file exists.
  writeTextFile(entry, "[Desktop Entry]\nType=Application\nExec=x\nHidden = true\n");
  EXPECT_EQ(item.status(), ServiceStatus::notRegistered);
  // Hidden counts only inside the Desktop Entry group; the true in the later action group must not
  // switch the item off.
  writeTextFile(entry, "[Desktop Entry]\nExec=x\nHidden=false\n[Desktop Action x]\nHidden=true\n");
  EXPECT_EQ(item.status(), ServiceStatus::enabled);

  ASSERT_TRUE(item.unregisterItem().ok());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(item.status(), ServiceStatus::notRegistered);
  // Removing an entry that is already gone succeeds, so callers need not check first.
  EXPECT_TRUE(item.unregisterItem().ok());
}

TEST(XdgAutostartLoginItemTest, QuotesReservedCharactersInExec) {
  // Two layers of escaping apply: quoting puts a backslash before each reserved character, then
  // the string value doubles every backslash. A quote thus ends up behind two backslashes, a
  // single backslash becomes four, and a percent sign is doubled so that it is not read as a field
  // code.
  EXPECT_EQ(autostartEntry("/opt/a\"b$c`d\\e%f/VoltaroMac"),
            "[Desktop Entry]\nType=Application\nName=Voltaro\n"
            "Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f/VoltaroMac\"\n"
            "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
}

TEST(XdgAutostartLoginItemTest, WithoutHomeNothingIsWritten) {
  // Without a folder the status is notFound, not notRegistered, since registering could not
  // succeed either.
  XdgAutostartLoginItem item(std::nullopt, "app.voltaro.VoltaroMac", "/usr/bin/VoltaroMac");
  EXPECT_EQ(item.status(), ServiceStatus::notFound);
  EXPECT_FALSE(item.registerItem().ok());
}

TEST(SystemdHelperServiceTest, MapsUnitFileStates) {
  struct Case {
    const char* state;
    ServiceStatus expected;
  };
  // A masked or static unit is reported like a disabled one: present, but waiting for an
  // administrator.
  const Case cases[] = {
      {"enabled", ServiceStatus::enabled},           {"enabled-runtime", ServiceStatus::enabled},
      {"disabled", ServiceStatus::requiresApproval}, {"static", ServiceStatus::requiresApproval},
      {"masked", ServiceStatus::requiresApproval},   {"masked-runtime", ServiceStatus::requiresApproval},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(serviceStatusFromUnitFileState(c.state), c.expected);
  }
}

TEST(SystemdHelperServiceTest, ApprovalShowsTheAdministratorsCommand) {
  ScopedLogCapture logs;
  SystemdHelperService service;
  std::string shown;
  // Must be set before the call below, which hands over the command before it returns.
  service.onApprovalCommand = [&](const std::string& command) { shown = command; };
  service.openApprovalSettings();
  EXPECT_EQ(shown, "sudo systemctl enable --now app.voltaro.VoltaroMac.lowpower.socket");
  EXPECT_TRUE(logs.sink().contains("LowPowerMode", LogLevel::defaultLevel,
                                   "The helper needs an administrator: sudo systemctl enable --now "
                                   "app.voltaro.VoltaroMac.lowpower.socket"));
}

}  // namespace
}  // namespace voltaro

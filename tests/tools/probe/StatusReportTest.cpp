/*
 * Follows the status report from stored documents to its three outputs: text lines, a JSON
 * document and the object for Waybar. FixtureStore writes fixture documents into a temporary home,
 * readStore loads them, and batteryRows merges them with this computer's reading from a fixture
 * sysfs tree. The last two tests build their inputs in code and skip the store. Readings and
 * outputs share the one fixed time kNow, so ages, staleness and whole strings can be compared
 * exactly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "base/Files.h"
#include "testing/ManualLoop.h"
#include "linux/power/SysfsPowerSources.h"
#include "power/MacBattery.h"
#include "tests/support/TempHome.h"
#include "tools/probe/StatusReport.h"

namespace voltaro::probe {
namespace {

// The Unix times in the expected JSON are this value plus 978307200, so 800000000 becomes
// 1778307200; changing it shifts them and the ages of the fixtures' readings.
constexpr AbsoluteTime kNow = 800000000;

std::filesystem::path sourceDir() {
  const char* source = std::getenv("VOLTARO_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".");
}

std::string fixtureText(const std::string& name) {
  const auto text = readFile(sourceDir() / "tests/tools/probe/fixtures" / name);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and only works in a void
  // function. A missing fixture is thus reported by name and the test runs on with empty text.
  EXPECT_TRUE(text) << name;
  return text.value_or("");
}

// A group folder holding the named fixture documents ("" for none).
class FixtureStore {
 public:
  // The member `home_` is built before this body runs, so folder() already points into the
  // temporary home. With neither document named nothing is written, and the group folder does not
  // exist.
  FixtureStore(const std::string& snapshot, const std::string& settings) {
    if (!snapshot.empty()) testing::writeTextFile(folder() / "Snapshot.json", fixtureText(snapshot));
    if (!settings.empty()) testing::writeTextFile(folder() / "Settings.json", fixtureText(settings));
  }
  std::filesystem::path folder() const { return home_.dataHome() / "group"; }

 private:
  testing::TempHome home_;
};

// This computer's reading from a fixture sysfs tree, stamped kNow.
std::optional<BatteryReading> macReading(const std::string& machine) {
  // The loop serves as the clock here: its time starts at kNow, so the computer's row reads as
  // updated just now.
  ManualLoop loop(kNow);
  SysfsPowerSources sources(sourceDir() / "tests/linux/power/fixtures" / machine);
  return MacBattery(sources, loop).read();
}

BatteryRows rowsFor(const std::string& snapshot, const std::string& settings, const std::string& machine) {
  const FixtureStore store(snapshot, settings);
  const StoreRead read = readStore(store.folder());
  EXPECT_TRUE(read.contents) << read.error;
  // A failed read was reported above; the defaults keep the rest from dereferencing an empty
  // optional.
  const StoreContents contents = read.contents.value_or(StoreContents{});
  return batteryRows(macReading(machine), contents.snapshot, contents.settings, kNow);
}

TEST(StatusReportTest, DamagedDocumentsAreErrorsAndMissingOnesDefaults) {
  struct Case {
    const char* snapshot;
    const char* settings;
    const char* error;  // "" when the store reads
  };
  // One bad document is enough to lose the whole read, even when the other is good, as the last
  // two cases show.
  const Case cases[] = {
      {"", "", ""},
      {"family-snapshot.json", "", ""},
      {"", "hiding-settings.json", ""},
      {"truncated-snapshot.json", "", "Snapshot.json: it isn't valid JSON"},
      {"unknown-device-snapshot.json", "hiding-settings.json", "Snapshot.json: it isn't a document Voltaro wrote"},
      {"family-snapshot.json", "unknown-device-settings.json", "Settings.json: it isn't a document Voltaro wrote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.snapshot) + " + " + c.settings);
    const FixtureStore store(c.snapshot, c.settings);
    const StoreRead read = readStore(store.folder());
    EXPECT_EQ(read.contents.has_value(), std::string(c.error).empty());
    if (*c.error != '\0') {
      // Dividing by an empty path adds the trailing slash, so the file name at the start of
      // `error` completes the path.
      EXPECT_EQ(read.error, "Couldn't read " + (store.folder() / "").string() + c.error);
    }
  }
  // No group folder at all: nothing reported yet.
  const testing::TempHome home;
  const StoreRead missing = readStore(home.dataHome() / "absent");
  ASSERT_TRUE(missing.contents);
  EXPECT_EQ(*missing.contents, StoreContents{});
}

// Only a regular file is read: a pipe is refused at once instead of waiting
// for a writer, a folder is refused too.
TEST(StatusReportTest, APipeOrAFolderInPlaceOfADocumentIsAnError) {
  struct Case {
    const char* file;
    const char* kind;
    std::function<void(const std::filesystem::path&)> place;
    const char* reason;
  };
  const auto pipe = [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
  const auto folder = [](const std::filesystem::path& path) { std::filesystem::create_directories(path / "inside"); };
  const Case cases[] = {
      {"Snapshot.json", "a pipe", pipe, "Not a regular file"},
      {"Settings.json", "a pipe", pipe, "Not a regular file"},
      {"Snapshot.json", "a folder", folder, "Is a directory"},
      {"Settings.json", "a folder", folder, "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " at " + c.file);
    // Both documents start out good, so the error can only come from the one replaced below.
    const FixtureStore store("family-snapshot.json", "hiding-settings.json");
    const auto path = store.folder() / c.file;
    // The regular file has to go first: mkfifo fails on an existing name, and no folder can be
    // made below a file.
    std::filesystem::remove(path);
    c.place(path);
    const StoreRead read = readStore(store.folder());
    EXPECT_FALSE(read.contents);
    EXPECT_EQ(read.error, "Couldn't read " + path.string() + ": " + c.reason);
  }
}

TEST(StatusReportTest, LinesInThePanelsOrderAndWords) {
  struct Case {
    const char* name;
    const char* snapshot;
    const char* settings;
    const char* machine;
    std::vector<std::string> expected;
  };
  // A phone reading 3 minutes old stays unmarked, a tablet reading of 16 minutes is stale. A
  // missing level prints as a dash, and with an empty store the phone and the watch still get a
  // row while the tablet does not.
  const Case cases[] = {
      {"everything, stale rows marked",
       "family-snapshot.json",
       "",
       "energy-discharging",
       {"Phone 42% · On battery · Updated 3 min ago", "Tablet 18% · On battery · Updated 16 min ago (stale)",
        "Watch 15% · On battery · Updated 1 hr ago (stale)", "Desk Linux 60% · On battery · Updated just now",
        "K&R Keyboard 12%", "Sam’s AirPods Pro 75% · Left 80% · Right 75%", "Magic Mouse –"}},
      {"hidden devices and accessories left out",
       "family-snapshot.json",
       "hiding-settings.json",
       "charge-charging",
       {"Phone 42% · On battery · Updated 3 min ago", "Desk Linux 75% · Charging · Updated just now", "K&R Keyboard 12%",
        "Sam’s AirPods Pro 75% · Left 80% · Right 75%"}},
      {"accessories switched off",
       "family-snapshot.json",
       "no-accessories-settings.json",
       "energy-full",
       {"Phone 42% · On battery · Updated 3 min ago", "Tablet 18% · On battery · Updated 16 min ago (stale)",
        "Watch 15% · On battery · Updated 1 hr ago (stale)", "Desk Linux 100% · Fully charged · Updated just now"}},
      {"empty store on a desktop",
       "",
       "",
       "ups-desktop",
       {"Phone – · No reading yet", "Watch – · No reading yet", "Desk Linux – · No battery"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(statusLines(rowsFor(c.snapshot, c.settings, c.machine), kNow, "Desk Linux"), c.expected);
  }
}

TEST(StatusReportTest, DocumentHasUnixTimesAndStateNames) {
  const auto rows = rowsFor("family-snapshot.json", "hiding-settings.json", "energy-discharging");
  // The comparison is of text, so the order of the keys counts as well as their values. Ages
  // follow from the times: 1778307200 - 1778307010 is 190 seconds, shown as 3 min ago.
  EXPECT_EQ(dumpJson(statusDocument(rows, kNow, "Desk Linux")),
            R"({"now":1778307200,"devices":[)"
            R"({"device":"iphone","name":"Phone","level":42,"state":"onBattery","updatedAt":1778307010,)"
            R"("isFresh":true,"status":"On battery · Updated 3 min ago"},)"
            R"({"device":"mac","name":"Desk Linux","level":60,"state":"onBattery","updatedAt":1778307200,)"
            R"("isFresh":true,"status":"On battery · Updated just now"}],"desktopDevices":[],"accessories":[)"
            R"({"name":"K&R Keyboard","kind":"keyboard","level":12,"left":null,"right":null,"chargingCase":null,)"
            R"("hosts":["mac"],"updatedAt":1778307170,"isFresh":true,"detail":null},)"
            R"({"name":"Sam’s AirPods Pro","kind":"headphones","level":75,"left":80,"right":75,"chargingCase":null,)"
            R"("hosts":["iphone","mac"],"updatedAt":1778307100,"isFresh":true,"detail":"Left 80% · Right 75%"}]})");

  const auto empty = rowsFor("", "", "ups-desktop");
  // Unknown values are written as null rather than left out. The computer without a battery counts
  // as fresh, whereas a phone or watch with no reading does not.
  EXPECT_EQ(dumpJson(statusDocument(empty, kNow, "")),
            R"({"now":1778307200,"devices":[)"
            R"({"device":"iphone","name":"Phone","level":null,"state":null,"updatedAt":null,"isFresh":false,)"
            R"("status":"No reading yet"},)"
            R"({"device":"watch","name":"Watch","level":null,"state":null,"updatedAt":null,"isFresh":false,)"
            R"("status":"No reading yet"},)"
            R"({"device":"mac","name":"Computer","level":null,"state":null,"updatedAt":null,"isFresh":true,)"
            R"("status":"No battery"}],"desktopDevices":[],"accessories":[]})");
}

TEST(StatusReportTest, WaybarTextClassAndPercentage) {
  struct Case {
    const char* name;
    const char* snapshot;
    const char* settings;
    const char* machine;
    const char* text;
    const char* className;
    std::optional<std::int64_t> percentage;
  };
  // The text leads with this computer's level, and another battery joins when low: the phone's 42%
  // stays out, the keyboard's 12% comes in. `percentage` stays with the computer's 60 even when
  // the low class comes from the keyboard; on a desktop without a battery it is the keyboard's 12.
  const Case cases[] = {
      {"the lowest other battery joins the text when low", "family-snapshot.json", "", "energy-discharging",
       "60% · K&amp;R Keyboard 12%", "low", 60},
      // The tablet (18 %) and the watch (15 %) are stale and do not count.
      {"others fine: the computer alone", "family-snapshot.json", "no-accessories-settings.json", "energy-discharging",
       "60%", "normal", 60},
      {"charging", "family-snapshot.json", "no-accessories-settings.json", "charge-charging", "75%", "charging", 75},
      {"a desktop shows the lowest other battery", "family-snapshot.json", "hiding-settings.json", "ups-desktop",
       "K&amp;R Keyboard 12%", "low", 12},
      {"nothing at all", "", "", "ups-desktop", "–", "normal", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderedJson object = waybarObject(rowsFor(c.snapshot, c.settings, c.machine), kNow, "Desk Linux");
    EXPECT_EQ(object.value("text", ""), c.text);
    EXPECT_EQ(object.value("class", ""), c.className);
    if (c.percentage) {
      EXPECT_EQ(object.value("percentage", -1), *c.percentage);
    } else {
      // With no level at all the key must be absent, not null.
      EXPECT_FALSE(object.contains("percentage"));
    }
  }

  // The tooltip carries every line, escaped for markup.
  const auto rows = rowsFor("family-snapshot.json", "hiding-settings.json", "energy-discharging");
  // The lines are those of statusLines, joined by newlines; the ampersand is escaped here but
  // plain in the text output.
  EXPECT_EQ(waybarObject(rows, kNow, "Desk Linux").value("tooltip", ""),
            "Phone 42% · On battery · Updated 3 min ago\nDesk Linux 60% · On battery · Updated just now\n"
            "K&amp;R Keyboard 12%\nSam’s AirPods Pro 75% · Left 80% · Right 75%");
}

TEST(StatusReportTest, LowMacOnBatteryIsLowButNotWhileCharging) {
  const MacSnapshot none;
  // 20% still counts as low, while 21% is already normal. Charging takes precedence, so the same
  // 20% then gives `charging`.
  const auto low = batteryRows(BatteryReading{20, ChargeState::onBattery, kNow}, none, {}, kNow);
  EXPECT_EQ(waybarObject(low, kNow, "").value("class", ""), "low");
  const auto charging = batteryRows(BatteryReading{20, ChargeState::charging, kNow}, none, {}, kNow);
  EXPECT_EQ(waybarObject(charging, kNow, "").value("class", ""), "charging");
  const auto above = batteryRows(BatteryReading{21, ChargeState::onBattery, kNow}, none, {}, kNow);
  EXPECT_EQ(waybarObject(above, kNow, "").value("class", ""), "normal");
}

}  // namespace
}  // namespace voltaro::probe

namespace voltaro::probe {
namespace {

TEST(StatusReportTest, DesktopDevicesInEveryForm) {
  MacSnapshot snapshot;
  // After the level come the charging flag, the reachable flag and the time of the reading: 10
  // minutes, 2 hours and 1 minute back.
  snapshot.desktopDevices = {
      {"kdeconnect:a", "Pixel 7", DesktopDevice::Kind::phone, 12, false, true, kNow - 600},
      {"kdeconnect:b", "Galaxy Tab", DesktopDevice::Kind::tablet, 52, true, false, kNow - 7200},
      {"upower:m", "MX Anywhere 3", DesktopDevice::Kind::mouse, 35, false, true, kNow - 60},
  };
  const BatteryRows rows = batteryRows(BatteryReading{60, ChargeState::onBattery, kNow}, snapshot, {}, kNow);

  const auto lines = statusLines(rows, kNow, "Desk Linux");
  // With no accessories in the snapshot the desktop devices are the last three lines. The two in
  // reach show no age, even for the phone's reading of 10 minutes ago, while the tablet's is shown
  // and marked stale. The mouse gets just its level, without a charge state.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"Pixel 7 12% · On battery",
                                      "Galaxy Tab 52% · Charging · Updated 2 hr ago (stale)", "MX Anywhere 3 35%"}));

  const OrderedJson document = statusDocument(rows, kNow, "Desk Linux");
  ASSERT_EQ(document["desktopDevices"].size(), 3u);
  EXPECT_EQ(dumpJson(document["desktopDevices"][0]),
            R"({"id":"kdeconnect:a","name":"Pixel 7","kind":"phone","level":12,"state":"onBattery",)"
            R"("isReachable":true,"updatedAt":1778306600,"isFresh":true,"status":"On battery"})");

  // The low phone in reach joins this computer's level; the tablet out of reach does not count.
  const OrderedJson waybar = waybarObject(rows, kNow, "Desk Linux");
  EXPECT_EQ(waybar["text"], "60% · Pixel 7 12%");
  // The phone's 12% sets the class; 60% alone would give `normal`. The mouse is in reach too, but
  // its 35% is higher and stays out of the text.
  EXPECT_EQ(waybar["class"], "low");
}

}  // namespace
}  // namespace voltaro::probe

/*
 * Pins the JSON form of a MacSnapshot and two views computed from battery readings: the family and
 * the list of devices to show. Writing goes through toJson and dumpJson and is compared as exact
 * text, so key order and left-out fields count too. Reading goes through parseJson and
 * snapshotFromJson and is compared as a whole value or as nullopt. The device list tests need no
 * snapshot and work on plain maps of readings.
 */
#include "model/MacSnapshot.h"

#include <gtest/gtest.h>

#include "base/Json.h"

namespace voltaro {
namespace {

// Gives nullopt both for text that is not JSON and for JSON without the shape of a snapshot, so a
// caller cannot tell which step refused. The malformed documents below are well-formed JSON, which
// aims them at snapshotFromJson.
std::optional<MacSnapshot> decode(const std::string& text) {
  const auto json = parseJson(text);
  if (!json) return std::nullopt;
  return snapshotFromJson(*json);
}

// The report's device is not set here: its default is the iPhone, as the expected text of the
// first test shows. Reports for other kinds have to set it.
MacSnapshot sampleSnapshot() {
  MacSnapshot snapshot;
  DeviceReport phone;
  phone.reading = BatteryReading{80, ChargeState::onBattery, 1000};
  snapshot.reports[DeviceKind::iPhone] = phone;
  return snapshot;
}

TEST(MacSnapshotTest, WritesReportsAsAlternatingArray) {
  // An empty map still writes its key, because the reader refuses a document without "reports". A
  // missing accessory list leaves its key out.
  EXPECT_EQ(dumpJson(toJson(MacSnapshot{})), R"({"reports":[]})");
  EXPECT_EQ(dumpJson(toJson(sampleSnapshot())),
            R"({"reports":["iphone",{"device":"iphone","reading":{"level":80,"state":1,"updatedAt":1000}}]})");

  MacSnapshot full = sampleSnapshot();
  DeviceReport pad;
  pad.device = DeviceKind::iPad;
  full.reports[DeviceKind::iPad] = pad;
  // 20.25 has an exact binary form, so neither the text nor the value read back depends on
  // rounding.
  full.accessories = AccessoryList{{}, 20.25};
  EXPECT_EQ(dumpJson(toJson(full)),
            R"({"reports":["iphone",{"device":"iphone","reading":{"level":80,"state":1,"updatedAt":1000}},)"
            R"("ipad",{"device":"ipad"}],"accessories":{"accessories":[],"updatedAt":20.25}})");
  EXPECT_EQ(decode(dumpJson(toJson(full))), full);
}

TEST(MacSnapshotTest, ReadsWithOrWithoutAccessories) {
  MacSnapshot expected;
  DeviceReport watch;
  watch.device = DeviceKind::watch;
  expected.reports[DeviceKind::mac] = watch;  // the key decides where it is stored
  // A null accessory list reads as no list, whereas null for "reports" is refused in the test
  // below.
  EXPECT_EQ(decode(R"({"reports":["mac",{"device":"watch"}],"accessories":null})"), expected);
  expected.accessories = AccessoryList{{{"Mouse", Accessory::Kind::mouse, 5}}, 3};
  // The keys stand in a different order from the one toJson writes, at both levels, so reading
  // must look them up by name. The kind travels as a number, 4 for a mouse.
  EXPECT_EQ(decode(R"({"accessories":{"updatedAt":3,"accessories":[{"name":"Mouse","kind":4,"level":5}]},)"
                   R"("reports":["mac",{"device":"watch"}]})"),
            expected);
}

TEST(MacSnapshotTest, MalformedDocumentsFailAsAWhole) {
  // One bad part costs the whole snapshot; nothing is skipped or half read. In the case with the
  // iPad, the iPhone's report is good, but the watch reading has just a level, so the result is
  // still nullopt. The array must hold complete pairs: three elements leave "ipad" without a
  // report.
  const char* documents[] = {
      R"({})",
      R"({"reports":null})",
      R"({"reports":{"iphone":{"device":"iphone"}}})",
      R"({"reports":["iphone"]})",
      R"({"reports":["iphone",{"device":"iphone"},"ipad"]})",
      R"({"reports":["ipod",{"device":"iphone"}]})",
      R"({"reports":[0,{"device":"iphone"}]})",
      R"({"reports":["iphone",{"reading":null}]})",
      R"({"reports":["iphone",{"device":"iphone"},"ipad",{"device":"ipad","watch":{"level":1}}]})",
      R"({"reports":[],"accessories":{"accessories":[]}})",
      R"({"reports":[],"accessories":[]})",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    EXPECT_EQ(decode(document), std::nullopt);
  }
}

TEST(MacSnapshotTest, FamilyUsesTheReportsOnly) {
  MacSnapshot snapshot = sampleSnapshot();
  // The watch's reading sits inside the phone's report, yet it must come out of family() under its
  // own kind, beside the phone's.
  snapshot.reports[DeviceKind::iPhone].watch = BatteryReading{20, ChargeState::charging, 900};
  snapshot.accessories = AccessoryList{{{"Mouse", Accessory::Kind::mouse, 5}}, 3};
  const Family result = family(snapshot);
  EXPECT_EQ(result.readings, (std::map<DeviceKind, BatteryReading>{
                                 {DeviceKind::iPhone, {80, ChargeState::onBattery, 1000}},
                                 {DeviceKind::watch, {20, ChargeState::charging, 900}}}));
  EXPECT_TRUE(result.accessories.empty()) << "the Mac's own list is not part of the family";
}

TEST(MacSnapshotTest, AvailableAndShownDevices) {
  using D = DeviceKind;
  // One reading serves all the maps, so the expected lists depend on which kinds have an entry and
  // not on levels or times.
  const BatteryReading any{50, ChargeState::onBattery, 0};
  const std::map<D, BatteryReading> phoneAndMac{{D::iPhone, any}, {D::mac, any}};
  const std::map<D, BatteryReading> withPad{{D::iPad, any}};
  struct Case {
    const char* name;
    std::map<D, BatteryReading> readings;
    std::set<D> hidden;
    std::vector<D> expected;
  };
  // The iPhone, the watch and the Mac are available even without a reading, the iPad just with
  // one. Hidden kinds are then taken away: four available minus iPhone and Mac leaves iPad and
  // watch. If that leaves nothing, the hidden set is ignored and the available devices come back,
  // so the list does not end up empty.
  const Case cases[] = {
      {"no iPad reading", phoneAndMac, {}, {D::iPhone, D::watch, D::mac}},
      {"nothing read at all", {}, {}, {D::iPhone, D::watch, D::mac}},
      {"iPad reading", withPad, {}, {D::iPhone, D::iPad, D::watch, D::mac}},
      {"some hidden", withPad, {D::iPhone, D::mac}, {D::iPad, D::watch}},
      {"all available hidden", phoneAndMac, {D::iPhone, D::watch, D::mac}, {D::iPhone, D::watch, D::mac}},
      {"hidden iPad without reading still hides all", phoneAndMac, {D::iPhone, D::iPad, D::watch, D::mac},
       {D::iPhone, D::watch, D::mac}},
      {"hiding the absent iPad changes nothing", phoneAndMac, {D::iPad}, {D::iPhone, D::watch, D::mac}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shownDevices(c.readings, c.hidden), c.expected);
  }
  EXPECT_EQ(availableDevices(phoneAndMac), (std::vector<D>{D::iPhone, D::watch, D::mac}));
  EXPECT_EQ(availableDevices(withPad), (std::vector<D>{D::iPhone, D::iPad, D::watch, D::mac}));
}

}  // namespace
}  // namespace voltaro

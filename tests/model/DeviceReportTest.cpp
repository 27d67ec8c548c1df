/*
 * Covers the report that one device gives about itself, its watch and its accessories, and the
 * merging of several reports into one family view. The JSON tests fix the key order and separate
 * optional parts, which may be missing or null, from malformed ones, which fail the report.
 * latestDate and family then work on reports built in memory. In both, dates decide: the newest
 * one dates a report, and the newest watch reading stands for the watch.
 */
#include "model/DeviceReport.h"

#include <gtest/gtest.h>

#include "base/Json.h"

namespace voltaro {
namespace {

using Kind = Accessory::Kind;

// The three dates differ on purpose: reading 1000, accessories 1100, watch 1200.5. Removing the
// watch therefore shifts the latest date to a known next value.
DeviceReport fullReport() {
  DeviceReport report;
  report.device = DeviceKind::iPad;
  report.reading = BatteryReading{80, ChargeState::onBattery, 1000};
  report.watch = BatteryReading{30, ChargeState::charging, 1200.5};
  report.accessories = AccessoryList{{{"Pencil", Kind::pencil, 90}}, 1100};
  return report;
}

TEST(DeviceReportTest, WritesKeysInOrderAndOmitsAbsentOnes) {
  EXPECT_EQ(dumpJson(toJson(fullReport())),
            R"({"device":"ipad","reading":{"level":80,"state":1,"updatedAt":1000},)"
            R"("watch":{"level":30,"state":2,"updatedAt":1200.5},)"
            R"("accessories":{"accessories":[{"name":"Pencil","kind":7,"level":90}],"updatedAt":1100}})");
  DeviceReport bare;
  bare.device = DeviceKind::watch;
  EXPECT_EQ(dumpJson(toJson(bare)), R"({"device":"watch"})");
}

TEST(DeviceReportTest, ReadsOptionalKeysAsNoneAndIgnoresUnknownKeys) {
  const auto json = parseJson(R"({"extra":[1,2],"watch":null,"device":"iphone",)"
                              R"("reading":{"level":5,"state":4,"updatedAt":7}})");
  ASSERT_TRUE(json);
  // The device is left unset because a default report already names the iPhone, the device in the
  // JSON above.
  DeviceReport expected;
  expected.reading = BatteryReading{5, ChargeState::pluggedIn, 7};
  EXPECT_EQ(reportFromJson(*json), expected);

  const auto written = parseJson(dumpJson(toJson(fullReport())));
  ASSERT_TRUE(written);
  EXPECT_EQ(reportFromJson(*written), fullReport());
}

TEST(DeviceReportTest, RejectsReportsWithoutAKnownDeviceOrWithMalformedValues) {
  // An optional part may be left out, but once it is there it must be complete: a reading without
  // its date or accessories without their list fail the report.
  const char* documents[] = {
      R"({})",
      R"({"device":null})",
      R"({"device":"ipod"})",
      R"({"device":"iPhone"})",
      R"({"device":0})",
      R"({"device":"mac","reading":{"level":5,"state":1}})",
      R"({"device":"mac","watch":"low"})",
      R"({"device":"mac","accessories":{"updatedAt":3}})",
      R"(["device","mac"])",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    const auto json = parseJson(document);
    // Each text has to be valid JSON, so that the rejection below comes from reportFromJson and
    // not from the parser.
    ASSERT_TRUE(json);
    EXPECT_EQ(reportFromJson(*json), std::nullopt);
  }
}

TEST(DeviceReportTest, LatestDateIsTheNewestPresentDate) {
  EXPECT_EQ(latestDate(fullReport()), 1200.5);
  DeviceReport report = fullReport();
  report.watch.reset();
  EXPECT_EQ(latestDate(report), 1100);
  report.accessories->updatedAt = -5000;  // dates before the reference epoch still count
  report.reading->updatedAt = -6000;
  // Of -5000 and -6000 the first is newer. A search that started from 0 would give 0 here.
  EXPECT_EQ(latestDate(report), -5000);
  // With no date at all the result is the distant past, which compares as older than real dates.
  EXPECT_EQ(latestDate(DeviceReport{}), kDistantPast);
}

TEST(DeviceReportTest, FamilyTakesEachDevicesDataAndTheNewestWatch) {
  std::map<DeviceKind, DeviceReport> reports;
  DeviceReport phone;
  phone.device = DeviceKind::iPhone;
  phone.reading = BatteryReading{60, ChargeState::onBattery, 100};
  phone.watch = BatteryReading{40, ChargeState::onBattery, 90};
  DeviceReport pad = fullReport();  // watch at 1200.5
  reports[DeviceKind::iPhone] = phone;
  reports[DeviceKind::iPad] = pad;

  const Family result = family(reports);
  // Two devices give three readings, because the watch gets an entry of its own. The tablet's
  // watch reading at 1200.5 beats the phone's at 90.
  EXPECT_EQ(result.readings.size(), 3u);
  EXPECT_EQ(result.readings.at(DeviceKind::iPhone), *phone.reading);
  EXPECT_EQ(result.readings.at(DeviceKind::iPad), *pad.reading);
  EXPECT_EQ(result.readings.at(DeviceKind::watch), *pad.watch);
  // Accessory lists stay with the device that reported them, and the phone, which has none, gets
  // no entry.
  EXPECT_EQ(result.accessories, (std::map<DeviceKind, AccessoryList>{{DeviceKind::iPad, *pad.accessories}}));

  // Equal dates: the first met in device order wins.
  reports[DeviceKind::iPad].watch = BatteryReading{10, ChargeState::full, 90};
  // Both watch readings now date from 90, so the phone's 40 % wins over the tablet's 10 %.
  EXPECT_EQ(family(reports).readings.at(DeviceKind::watch), *phone.watch);
}

TEST(DeviceReportTest, FamilyWithoutWatchReadingsHasNoWatchEntry) {
  // The watch entry is taken from the watch field of the reports. A report by the watch itself,
  // here at 70 %, adds nothing to the family.
  DeviceReport watchOwn;
  watchOwn.device = DeviceKind::watch;
  watchOwn.reading = BatteryReading{70, ChargeState::onBattery, 10};
  DeviceReport phone;
  phone.reading = BatteryReading{60, ChargeState::onBattery, 100};
  const Family result = family({{DeviceKind::watch, watchOwn}, {DeviceKind::iPhone, phone}});
  EXPECT_EQ(result.readings, (std::map<DeviceKind, BatteryReading>{{DeviceKind::iPhone, *phone.reading}}));
  EXPECT_EQ(family({}), Family{});
}

}  // namespace
}  // namespace voltaro

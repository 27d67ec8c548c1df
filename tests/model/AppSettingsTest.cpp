/*
 * Pins the stored JSON form of the settings and how tolerant reading is. Writing puts out all five
 * keys, even those at their defaults. Reading fills a missing or null key with its default, but a
 * value of the wrong type or an unknown device rejects the document as a whole.
 */
#include "model/AppSettings.h"

#include <gtest/gtest.h>

#include "base/Json.h"

namespace voltaro {
namespace {

// Text that is not JSON and JSON that is not valid settings both come back as nullopt, so a test
// that expects a rejection should pass well-formed JSON.
std::optional<AppSettings> decode(const std::string& text) {
  const auto json = parseJson(text);
  if (!json) return std::nullopt;
  return settingsFromJson(*json);
}

TEST(AppSettingsTest, WritesEveryKey) {
  EXPECT_EQ(dumpJson(toJson(AppSettings{})),
            R"({"hiddenDevices":[],"showsAccessories":true,"hiddenAccessories":{},)"
            R"("notifiesWhenLow":true,"notifiesWhenFull":true})");
  AppSettings settings;
  // Given as mac then iPad, but written as ipad then mac: the output does not follow the order of
  // insertion.
  settings.hiddenDevices = {DeviceKind::mac, DeviceKind::iPad};
  settings.showsAccessories = false;
  settings.hiddenAccessories = {{"sam’s buds", "Sam’s Buds"}};
  settings.notifiesWhenFull = false;
  EXPECT_EQ(dumpJson(toJson(settings)),
            R"({"hiddenDevices":["ipad","mac"],"showsAccessories":false,)"
            R"("hiddenAccessories":{"sam’s buds":"Sam’s Buds"},"notifiesWhenLow":true,"notifiesWhenFull":false})");
  EXPECT_EQ(decode(dumpJson(toJson(settings))), settings);
}

TEST(AppSettingsTest, MissingOrNullKeysTakeTheirDefaults) {
  AppSettings onlyAccessoriesOff;
  onlyAccessoriesOff.showsAccessories = false;
  EXPECT_EQ(decode(R"({"showsAccessories":false})"), onlyAccessoriesOff);
  EXPECT_EQ(decode(R"({})"), AppSettings{});
  EXPECT_EQ(decode(R"({"hiddenDevices":null,"notifiesWhenLow":null,"future":"key"})"), AppSettings{});

  AppSettings some;
  some.hiddenDevices = {DeviceKind::watch};
  some.notifiesWhenLow = false;
  // A device listed twice counts once, and the keys may come in another order than the written
  // one.
  EXPECT_EQ(decode(R"({"notifiesWhenLow":false,"hiddenDevices":["watch","watch"]})"), some);
}

TEST(AppSettingsTest, WrongTypesOrUnknownDevicesFailTheWholeDocument) {
  // The first document holds a usable showsAccessories, yet nothing of it may survive the unknown
  // device. Numbers are not accepted as booleans, so 0 and 1 fail as well.
  const char* documents[] = {
      R"({"hiddenDevices":["ipod"],"showsAccessories":false})",
      R"({"hiddenDevices":["iPhone"]})",
      R"({"hiddenDevices":"mac"})",
      R"({"hiddenDevices":[3]})",
      R"({"showsAccessories":"false"})",
      R"({"showsAccessories":0})",
      R"({"notifiesWhenFull":1})",
      R"({"hiddenAccessories":["buds"]})",
      R"({"hiddenAccessories":{"buds":2}})",
      R"([])",
      R"("settings")",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    EXPECT_EQ(decode(document), std::nullopt);
  }
}

}  // namespace
}  // namespace voltaro

/*
 * Turns UPower device properties into the text of an accessory listing. A caller first filters
 * devices with isPeripheralBattery, then hands the kept ones to powerListing, which renders them
 * one by one through sourceDocument and joins the results. Nothing is shared between devices
 * except the position in the vector, which becomes the source's ID. Missing properties never fail
 * a device: they fall back to defaults. The output is a run of complete XML documents back to
 * back, not one document with an array.
 */
#include "tools/power-listing/PowerListing.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace voltaro::tools {
namespace {

// org.freedesktop.UPower.Device State values.
constexpr std::int64_t kStateCharging = 1;
// Full and waiting to charge both mean external power is there, though no charge is flowing.
constexpr std::int64_t kStateFullyCharged = 4;
constexpr std::int64_t kStatePendingCharge = 5;

// Builds one device's dictionary and serialises it. An absent State reads as 0, giving "Is
// Charging" false and "Battery Power".
std::string sourceDocument(const BusProperties& device, std::size_t index) {
  plist_t dict = plist_new_dict();
  const auto serial = device.string("Serial").value_or("");
  const auto nativePath = device.string("NativePath").value_or("");
  plist_dict_set_item(dict, "Accessory Identifier", plist_new_string((serial.empty() ? nativePath : serial).c_str()));
  // Clamped before rounding so the cast to unsigned never sees a negative: 79.5 gives 80, 104
  // gives 100, and an absent value gives 0.
  const double percentage = std::clamp(device.number("Percentage").value_or(0.0), 0.0, 100.0);
  plist_dict_set_item(dict, "Current Capacity", plist_new_uint(static_cast<std::uint64_t>(std::lround(percentage))));
  const auto state = device.integer("State").value_or(0);
  plist_dict_set_item(dict, "Is Charging", plist_new_bool(state == kStateCharging));
  plist_dict_set_item(dict, "Is Present", plist_new_bool(device.boolean("IsPresent").value_or(true)));
  plist_dict_set_item(dict, "Max Capacity", plist_new_uint(100));
  // The first non-empty of model, vendor and native path becomes the name.
  std::string name = device.string("Model").value_or("");
  if (name.empty()) name = device.string("Vendor").value_or("");
  if (name.empty()) name = nativePath;
  plist_dict_set_item(dict, "Name", plist_new_string(name.c_str()));
  // IDs count from 1 in list order, so they shift when an earlier device disappears.
  plist_dict_set_item(dict, "Power Source ID", plist_new_uint(index + 1));
  const bool onPower = state == kStateCharging || state == kStateFullyCharged || state == kStatePendingCharge;
  plist_dict_set_item(dict, "Power Source State", plist_new_string(onPower ? "AC Power" : "Battery Power"));
  // rfind with position 0 tests the prefix alone, without searching the rest of the path.
  if (nativePath.rfind("/org/bluez/", 0) == 0) {
    plist_dict_set_item(dict, "Transport Type", plist_new_string("Bluetooth"));
  }
  plist_dict_set_item(dict, "Type", plist_new_string("Accessory Source"));

  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(dict, &xml, &length);
  // Copied by length before the buffer is released; a failed conversion yields an empty string and
  // the device adds nothing to the listing.
  std::string document = xml != nullptr ? std::string(xml, length) : std::string();
  plist_to_xml_free(xml);
  // The dictionary owns the items set on it, so this one call frees them all.
  plist_free(dict);
  return document;
}

}  // namespace

// Absent properties count in the device's favour. A laptop's own battery is not line power but has
// PowerSupply true, so the second test is what drops it.
bool isPeripheralBattery(const BusProperties& device) {
  return device.integer("Type").value_or(0) != kUpowerLinePower && !device.boolean("PowerSupply").value_or(false);
}

std::string powerListing(const std::vector<BusProperties>& devices) {
  std::string listing;
  for (std::size_t i = 0; i < devices.size(); ++i) listing += sourceDocument(devices[i], i);
  return listing;
}

}  // namespace voltaro::tools

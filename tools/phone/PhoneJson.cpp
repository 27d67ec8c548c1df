/*
 * Turns opened and decoded messages into JSON values and prints such values as one line of text.
 * The four public builders begin with withTime, which puts the message time in place, and then add
 * a payload, reading, list or family. Readings and accessory lists go through the same two helpers
 * wherever they appear, so a reading has one shape alone or inside a family. printJson is separate
 * from the builders and works on any value they return.
 */
#include "tools/phone/PhoneJson.h"

#include <cmath>

#include "tools/phone/PhoneArguments.h"

namespace voltaro::phone {
namespace {

// Rounds to the nearest millisecond by scaling up and back: 1700000000.12345 becomes 1700000000123
// and then 1700000000.123.
OrderedJson unixSeconds(AbsoluteTime time) { return jsonNumber(std::round(unixFromAbsolute(time) * 1000) / 1000); }

OrderedJson readingJson(const BatteryReading& reading) {
  OrderedJson json = OrderedJson::object();
  json["level"] = reading.level;
  json["state"] = std::string(caseName(reading.state));
  json["updatedAt"] = unixSeconds(reading.updatedAt);
  return json;
}

OrderedJson accessoriesJson(const std::vector<Accessory>& accessories) {
  OrderedJson list = OrderedJson::array();
  for (const Accessory& accessory : accessories) {
    OrderedJson json = OrderedJson::object();
    json["name"] = accessory.name;
    json["kind"] = std::string(caseName(accessory.kind));
    // These tests ask whether a level is present, not whether it is above zero, so an empty
    // battery still prints 0.
    if (accessory.level) json["level"] = *accessory.level;
    if (accessory.left) json["left"] = *accessory.left;
    if (accessory.right) json["right"] = *accessory.right;
    if (accessory.chargingCase) json["chargingCase"] = *accessory.chargingCase;
    list.push_back(std::move(json));
  }
  return list;
}

OrderedJson withTime(AbsoluteTime time) {
  OrderedJson json = OrderedJson::object();
  json["time"] = unixSeconds(time);
  return json;
}

}  // namespace

// Handles objects and arrays itself to get the spacing and calls itself for each item; other
// values go straight to dumpJson. An empty container prints as {} or [].
std::string printJson(const OrderedJson& json) {
  std::string text;
  if (json.is_object() || json.is_array()) {
    const bool isObject = json.is_object();
    text.push_back(isObject ? '{' : '[');
    bool first = true;
    for (auto it = json.begin(); it != json.end(); ++it) {
      if (!first) text.append(", ");
      first = false;
      // Only objects have keys. The key passes through dumpJson as a JSON string, which gives it
      // its quotes and escapes.
      if (isObject) text.append(dumpJson(OrderedJson(it.key()))).append(": ");
      text.append(printJson(*it));
    }
    text.push_back(isObject ? '}' : ']');
    return text;
  }
  return dumpJson(json);
}

OrderedJson openedJson(const OpenedMessage& message) {
  OrderedJson json = withTime(message.time);
  json["payload"] = hexText(message.payload);
  return json;
}

OrderedJson readingMessageJson(AbsoluteTime time, const ReadingMessage& message) {
  OrderedJson json = withTime(time);
  // A message without a reading prints an explicit null, so the key is there in both cases.
  json["reading"] = message.reading ? readingJson(*message.reading) : OrderedJson(nullptr);
  return json;
}

OrderedJson listJson(AbsoluteTime time, const std::vector<Accessory>& accessories) {
  OrderedJson json = withTime(time);
  json["accessories"] = accessoriesJson(accessories);
  return json;
}

OrderedJson familyJson(AbsoluteTime time, const Family& family) {
  OrderedJson json = withTime(time);
  OrderedJson readings = OrderedJson::object();
  OrderedJson lists = OrderedJson::object();
  // Walking the fixed list of kinds sets the output order. A device may have a reading, a list,
  // both or neither, so the two maps are searched independently.
  for (const DeviceKind kind : kAllDeviceKinds) {
    if (const auto it = family.readings.find(kind); it != family.readings.end()) {
      readings[std::string(rawText(kind))] = readingJson(it->second);
    }
    if (const auto it = family.accessories.find(kind); it != family.accessories.end()) {
      OrderedJson list = OrderedJson::object();
      list["updatedAt"] = unixSeconds(it->second.updatedAt);
      list["accessories"] = accessoriesJson(it->second.accessories);
      lists[std::string(rawText(kind))] = std::move(list);
    }
  }
  json["readings"] = std::move(readings);
  json["accessories"] = std::move(lists);
  return json;
}

}  // namespace voltaro::phone

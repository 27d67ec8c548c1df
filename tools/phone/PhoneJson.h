#pragma once

#include <string>
#include <vector>

#include "base/Json.h"
#include "hub/LinkMessages.h"
#include "hub/PrivateChannel.h"
#include "model/DeviceReport.h"

// What voltaro-phone prints: dates as Unix seconds (whole milliseconds), states
// and kinds as case names, device keys as raw texts, absent values omitted.

namespace voltaro::phone {

// One line, ", " and ": " between items: {"time": 1700000000, "payload": "02ff00"}.
std::string printJson(const OrderedJson& json);

OrderedJson openedJson(const OpenedMessage& message);
// {"time", "reading": {"level", "state", "updatedAt"} or null}
OrderedJson readingMessageJson(AbsoluteTime time, const ReadingMessage& message);
// {"time", "accessories": [{"name", "kind", "level"?, "left"?, "right"?, "chargingCase"?}]}
OrderedJson listJson(AbsoluteTime time, const std::vector<Accessory>& accessories);
// {"time", "readings": {"iphone": reading…}, "accessories": {"iphone": {"updatedAt", "accessories"}…}}
OrderedJson familyJson(AbsoluteTime time, const Family& family);

}  // namespace voltaro::phone

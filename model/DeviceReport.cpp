/*
 * Condenses device reports into one family view, finds a report's latest date, and converts
 * reports to and from JSON. The parts of a report are independent optionals, so each step handles
 * them one at a time and passes over those that are absent.
 */
#include "model/DeviceReport.h"

#include <algorithm>

#include "base/Json.h"

namespace voltaro {

AbsoluteTime latestDate(const DeviceReport& report) {
  AbsoluteTime latest = kDistantPast;
  bool any = false;
  auto consider = [&](AbsoluteTime date) {
    // The first date is taken as it is, so `kDistantPast` is returned only as the fallback or when
    // it is itself a date in the report.
    latest = any ? std::max(latest, date) : date;
    any = true;
  };
  if (report.reading) consider(report.reading->updatedAt);
  if (report.watch) consider(report.watch->updatedAt);
  if (report.accessories) consider(report.accessories->updatedAt);
  return latest;
}

Family family(const std::map<DeviceKind, DeviceReport>& reports) {
  Family result;
  std::optional<BatteryReading> newestWatch;
  for (const auto& [kind, report] : reports) {
    // Filed under the map's key; the report's own `device` is not consulted.
    if (report.reading) result.readings[kind] = *report.reading;
    if (report.accessories) result.accessories[kind] = *report.accessories;
    // With watch dates of 100 from the iPhone and 120 from the iPad, the iPad's reading is kept.
    if (report.watch && (!newestWatch || report.watch->updatedAt > newestWatch->updatedAt)) {
      newestWatch = report.watch;
    }
  }
  if (newestWatch) {
    result.readings[DeviceKind::watch] = *newestWatch;
  } else {
    // A report stored under `watch` may have put its own reading there in the loop. That slot
    // belongs to readings passed on in `watch` members, so without any it is emptied.
    result.readings.erase(DeviceKind::watch);
  }
  return result;
}

OrderedJson toJson(const DeviceReport& report) {
  OrderedJson json = OrderedJson::object();
  json["device"] = std::string(rawText(report.device));
  // An absent part leaves its key out instead of writing null.
  if (report.reading) json["reading"] = toJson(*report.reading);
  if (report.watch) json["watch"] = toJson(*report.watch);
  if (report.accessories) json["accessories"] = toJson(*report.accessories);
  return json;
}

namespace {

// Missing or null → none (true); a present value that does not decode → false.
template <typename T, typename Decode>
bool decodeOptional(const Json& object, const char* key, std::optional<T>& out, Decode decode) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  // A failed decode leaves `out` empty, which is how it is told from success.
  out = decode(*it);
  return out.has_value();
}

}  // namespace

std::optional<DeviceReport> reportFromJson(const Json& json) {
  JsonDecoder decoder(json);
  const auto deviceText = decoder.required<std::string>("device");
  if (!decoder.ok()) return std::nullopt;
  const auto device = deviceKindFromRawText(deviceText);
  if (!device) return std::nullopt;

  DeviceReport report;
  report.device = *device;
  // Stops at the first malformed part, and the partly filled report is dropped.
  if (!decodeOptional(json, "reading", report.reading, readingFromJson) ||
      !decodeOptional(json, "watch", report.watch, readingFromJson) ||
      !decodeOptional(json, "accessories", report.accessories, accessoryListFromJson)) {
    return std::nullopt;
  }
  return report;
}

}  // namespace voltaro

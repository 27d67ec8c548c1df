/*
 * Converts the widget's snapshot to and from its JSON document and works out which devices are
 * listed. Reading is all or nothing: one bad entry yields no snapshot, and the loaders in
 * GroupStore then fall back to defaults. The two device lists build on each other, since
 * shownDevices() filters what availableDevices() returns.
 */
#include "model/MacSnapshot.h"

#include "base/Json.h"

namespace voltaro {

OrderedJson toJson(const MacSnapshot& snapshot) {
  // A map keyed by a non-text type is written as alternating keys and values.
  OrderedJson reports = OrderedJson::array();
  for (const auto& [kind, report] : snapshot.reports) {
    reports.push_back(std::string(rawText(kind)));
    reports.push_back(toJson(report));
  }
  OrderedJson json = OrderedJson::object();
  json["reports"] = std::move(reports);
  if (snapshot.accessories) json["accessories"] = toJson(*snapshot.accessories);
  // An empty list and a missing key both read back as an empty vector, so leaving the key out
  // loses nothing.
  if (!snapshot.desktopDevices.empty()) {
    OrderedJson devices = OrderedJson::array();
    for (const DesktopDevice& device : snapshot.desktopDevices) devices.push_back(toJson(device));
    json["desktopDevices"] = std::move(devices);
  }
  return json;
}

std::optional<MacSnapshot> snapshotFromJson(const Json& json) {
  JsonDecoder decoder(json);
  const Json reports = decoder.required<Json>("reports");
  const auto accessories = decoder.optional<Json>("accessories");
  const auto desktopDevices = decoder.optional<Json>("desktopDevices");
  // The even length guarantees that reports[i + 1] exists below: four elements are read as the
  // pairs (0, 1) and (2, 3), while three are refused.
  if (!decoder.ok() || !reports.is_array() || reports.size() % 2 != 0) return std::nullopt;
  if (desktopDevices && !desktopDevices->is_array()) return std::nullopt;

  MacSnapshot snapshot;
  for (std::size_t i = 0; i < reports.size(); i += 2) {
    const auto key = jsonAs<std::string>(reports[i]);
    if (!key) return std::nullopt;
    const auto kind = deviceKindFromRawText(*key);
    if (!kind) return std::nullopt;
    auto report = reportFromJson(reports[i + 1]);
    if (!report) return std::nullopt;
    // If a kind occurs twice, the later report wins.
    snapshot.reports.insert_or_assign(*kind, std::move(*report));
  }
  if (accessories) {
    snapshot.accessories = accessoryListFromJson(*accessories);
    // An absent list is fine, but one that is present and malformed must not pass for absent.
    if (!snapshot.accessories) return std::nullopt;
  }
  if (desktopDevices) {
    for (const Json& element : *desktopDevices) {
      auto device = desktopDeviceFromJson(element);
      if (!device) return std::nullopt;
      snapshot.desktopDevices.push_back(std::move(*device));
    }
  }
  return snapshot;
}

Family family(const MacSnapshot& snapshot) { return family(snapshot.reports); }

std::vector<DeviceKind> availableDevices(const std::map<DeviceKind, BatteryReading>& readings) {
  std::vector<DeviceKind> devices;
  for (const DeviceKind kind : kAllDeviceKinds) {
    if (kind == DeviceKind::iPad && !readings.contains(kind)) continue;
    devices.push_back(kind);
  }
  return devices;
}

std::vector<DeviceKind> shownDevices(const std::map<DeviceKind, BatteryReading>& readings,
                                     const std::set<DeviceKind>& hiddenDevices) {
  const std::vector<DeviceKind> available = availableDevices(readings);
  std::vector<DeviceKind> shown;
  for (const DeviceKind kind : available) {
    if (!hiddenDevices.contains(kind)) shown.push_back(kind);
  }
  // With two devices available and both hidden, both are returned. Hidden kinds that are not
  // available have no effect.
  return shown.empty() ? available : shown;
}

}  // namespace voltaro

/*
 * Turns the stored documents and the prepared battery rows into output. One function loads the
 * snapshot and settings, stopping at the first that fails; the others take rows and a time and
 * build text lines, a JSON document or a Waybar object. The Waybar object reuses the text lines as
 * its tooltip and picks one other battery to show or warn about. No state is kept between calls,
 * and freshness is taken from the rows, not worked out here.
 */
#include "tools/probe/StatusReport.h"

#include "alerts/BatteryAlerts.h"
#include "base/Files.h"
#include "model/DeviceNames.h"
#include "model/GroupStore.h"

namespace voltaro::probe {
namespace {

constexpr std::string_view kStaleMark = " (stale)";
constexpr std::string_view kSeparator = " \u00b7 ";

// The switch has no default, so a compiler can warn when an enumerator is added without a name.
// The return after it covers values outside the enumeration.
std::string_view stateName(ChargeState state) {
  switch (state) {
    case ChargeState::unknown:
      return "unknown";
    case ChargeState::onBattery:
      return "onBattery";
    case ChargeState::charging:
      return "charging";
    case ChargeState::full:
      return "full";
    case ChargeState::pluggedIn:
      return "pluggedIn";
  }
  return "unknown";
}

std::string_view kindName(Accessory::Kind kind) {
  switch (kind) {
    case Accessory::Kind::other:
      return "other";
    case Accessory::Kind::headphones:
      return "headphones";
    case Accessory::Kind::speaker:
      return "speaker";
    case Accessory::Kind::keyboard:
      return "keyboard";
    case Accessory::Kind::mouse:
      return "mouse";
    case Accessory::Kind::trackpad:
      return "trackpad";
    case Accessory::Kind::gameController:
      return "gameController";
    case Accessory::Kind::pencil:
      return "pencil";
  }
  return "other";
}

// Reads one document: the defaults when missing, none with an error text
// when damaged. A pipe or a device in its place is refused, never waited on.
template <typename T, typename Decode>
std::optional<T> readDocument(const std::filesystem::path& path, Decode decode, std::string& error) {
  const RegularFileRead read = readRegularFile(path);
  // A missing file is a success with default values, so a store nobody has written yet doesn't
  // count as an error.
  if (read.outcome == RegularFileRead::Outcome::missing) return T{};
  if (read.outcome != RegularFileRead::Outcome::read) {
    error = "Couldn't read " + path.string() + ": " + read.reason();
    return std::nullopt;
  }
  const auto json = parseJson(read.text);
  if (!json) {
    error = "Couldn't read " + path.string() + ": it isn't valid JSON";
    return std::nullopt;
  }
  // Valid JSON can still have the wrong shape. The decoder then returns none, which passes through
  // as the failure once the error text is set.
  auto value = decode(*json);
  if (!value) error = "Couldn't read " + path.string() + ": it isn't a document Voltaro wrote";
  return value;
}

// Without a reading the level is passed on as none, so levelText chooses the placeholder and the
// line keeps its shape.
std::string deviceLine(const DeviceRow& row, AbsoluteTime now, std::string_view computerName) {
  std::string line = deviceName(row.kind, computerName) + " " +
                     levelText(row.reading ? std::optional(row.reading->level) : std::nullopt) +
                     std::string(kSeparator) + deviceStatusText(row.kind, row.reading, now);
  // The panel greys a row without a reading too, but its words already say so.
  if (row.reading && !row.isFresh) line += kStaleMark;
  return line;
}

std::string accessoryLine(const AccessoryRow& row) {
  std::string line = row.connected.accessory.name + " " + levelText(row.level);
  // The separator is added only together with a detail, so a line never ends in a dangling dot.
  if (const auto detail = detailText(row.connected.accessory)) line += std::string(kSeparator) + *detail;
  if (!row.isFresh) line += kStaleMark;
  return line;
}

std::string desktopLine(const DesktopRow& row, AbsoluteTime now) {
  std::string line = row.device.name + " " + levelText(row.reading ? std::optional(row.reading->level) : std::nullopt);
  if (const auto status = desktopStatusText(row, now)) line += std::string(kSeparator) + *status;
  // Unlike deviceLine, this doesn't ask for a reading first: a desktop device without one is also
  // marked when its row isn't fresh.
  if (!row.isFresh) line += kStaleMark;
  return line;
}

// A missing number becomes an explicit null, so the key stays in the object and can't be confused
// with a level of 0.
OrderedJson optionalNumber(const std::optional<std::int64_t>& value) {
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

// Works in a single pass over the input, so the ampersands of the inserted entities aren't escaped
// again. Bytes of multi-byte UTF-8 characters never equal these three ASCII characters and are
// copied unchanged.
std::string escapeMarkup(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// An unknown state counts as off power, so a low battery whose state can't be told still raises
// the warning. Charging, full and plugged in don't.
bool isOffPower(ChargeState state) { return state == ChargeState::unknown || state == ChargeState::onBattery; }

// One battery other than this computer's, for the Waybar text.
struct Candidate {
  std::string name;
  std::int64_t level = 0;
  bool isOffPower = true;
  // The limit itself counts as low, and a battery on power is never low, whatever its level.
  bool isLow() const { return isOffPower && level <= BatteryAlerts::kLowLevel; }
};

// The fresh battery with the lowest level other than this computer's; the first one
// listed on equal levels.
std::optional<Candidate> lowestOther(const BatteryRows& rows) {
  std::optional<Candidate> lowest;
  const auto consider = [&](Candidate candidate) {
    // The strict comparison keeps the earlier candidate on a tie. With levels 40, 25 and 25 in
    // that order, the first 25 replaces the 40 and the second changes nothing. The loops below
    // therefore also set the priority on ties: devices, desktop devices, accessories.
    if (!lowest || candidate.level < lowest->level) lowest = std::move(candidate);
  };
  for (const DeviceRow& row : rows.devices) {
    if (row.kind == DeviceKind::mac || !row.reading || !row.isFresh) continue;
    consider({std::string(displayName(row.kind)), row.reading->level, isOffPower(row.reading->state)});
  }
  for (const DesktopRow& row : rows.desktopDevices) {
    if (row.reading && row.isFresh) consider({row.device.name, row.reading->level, isOffPower(row.reading->state)});
  }
  for (const AccessoryRow& row : rows.accessories) {
    // No charge state is consulted for an accessory, so it is treated as off power and its level
    // alone decides whether it is low.
    if (row.level && row.isFresh) consider({row.connected.accessory.name, *row.level, true});
  }
  return lowest;
}

}  // namespace

StoreRead readStore(const std::filesystem::path& groupFolder) {
  StoreRead result;
  auto snapshot = readDocument<MacSnapshot>(groupFolder / kSnapshotFileName, snapshotFromJson, result.error);
  // Returning here leaves the snapshot's error in place and the settings unread, so the error
  // always names the first document that failed.
  if (!snapshot) return result;
  auto settings = readDocument<AppSettings>(groupFolder / kSettingsFileName, settingsFromJson, result.error);
  if (!settings) return result;
  // Contents are set only once both documents have decoded, so a caller never gets one without the
  // other.
  result.contents = StoreContents{std::move(*snapshot), std::move(*settings)};
  return result;
}

std::vector<std::string> statusLines(const BatteryRows& rows, AbsoluteTime now, std::string_view computerName) {
  std::vector<std::string> lines;
  for (const DeviceRow& row : rows.devices) lines.push_back(deviceLine(row, now, computerName));
  for (const DesktopRow& row : rows.desktopDevices) lines.push_back(desktopLine(row, now));
  for (const AccessoryRow& row : rows.accessories) lines.push_back(accessoryLine(row));
  return lines;
}

OrderedJson statusDocument(const BatteryRows& rows, AbsoluteTime now, std::string_view computerName) {
  OrderedJson devices = OrderedJson::array();
  for (const DeviceRow& row : rows.devices) {
    OrderedJson device = OrderedJson::object();
    device["device"] = std::string(rawText(row.kind));
    device["name"] = deviceName(row.kind, computerName);
    device["level"] = optionalNumber(row.reading ? std::optional(row.reading->level) : std::nullopt);
    device["state"] = row.reading ? OrderedJson(std::string(stateName(row.reading->state))) : OrderedJson(nullptr);
    // The time belongs to the reading, so it is null together with level and state.
    device["updatedAt"] = row.reading ? jsonNumber(unixFromAbsolute(row.reading->updatedAt)) : OrderedJson(nullptr);
    device["isFresh"] = row.isFresh;
    device["status"] = deviceStatusText(row.kind, row.reading, now);
    devices.push_back(std::move(device));
  }
  OrderedJson accessories = OrderedJson::array();
  for (const AccessoryRow& row : rows.accessories) {
    const Accessory& accessory = row.connected.accessory;
    OrderedJson item = OrderedJson::object();
    item["name"] = accessory.name;
    item["kind"] = std::string(kindName(accessory.kind));
    item["level"] = optionalNumber(row.level);
    item["left"] = optionalNumber(accessory.left);
    item["right"] = optionalNumber(accessory.right);
    item["chargingCase"] = optionalNumber(accessory.chargingCase);
    OrderedJson hosts = OrderedJson::array();
    for (const DeviceKind host : row.connected.hosts) hosts.push_back(std::string(rawText(host)));
    item["hosts"] = std::move(hosts);
    item["updatedAt"] = jsonNumber(unixFromAbsolute(row.connected.updatedAt));
    item["isFresh"] = row.isFresh;
    const auto detail = detailText(accessory);
    item["detail"] = detail ? OrderedJson(*detail) : OrderedJson(nullptr);
    accessories.push_back(std::move(item));
  }
  OrderedJson desktop = OrderedJson::array();
  for (const DesktopRow& row : rows.desktopDevices) {
    OrderedJson item = OrderedJson::object();
    item["id"] = row.device.id;
    item["name"] = row.device.name;
    item["kind"] = std::string(kindText(row.device.kind));
    item["level"] = optionalNumber(row.reading ? std::optional(row.reading->level) : std::nullopt);
    item["state"] = row.reading ? OrderedJson(std::string(stateName(row.reading->state))) : OrderedJson(nullptr);
    item["isReachable"] = row.device.isReachable;
    // This time comes from the device itself, not its reading, so it is present even where level
    // and state are null.
    item["updatedAt"] = jsonNumber(unixFromAbsolute(row.device.updatedAt));
    item["isFresh"] = row.isFresh;
    const auto status = desktopStatusText(row, now);
    item["status"] = status ? OrderedJson(*status) : OrderedJson(nullptr);
    desktop.push_back(std::move(item));
  }
  OrderedJson document = OrderedJson::object();
  document["now"] = jsonNumber(unixFromAbsolute(now));
  document["devices"] = std::move(devices);
  document["desktopDevices"] = std::move(desktop);
  document["accessories"] = std::move(accessories);
  return document;
}

OrderedJson waybarObject(const BatteryRows& rows, AbsoluteTime now, std::string_view computerName) {
  std::optional<BatteryReading> mac;
  for (const DeviceRow& row : rows.devices) {
    // The computer's reading is taken even when its row is stale. The text then shows the old
    // level unmarked, while its tooltip line carries the stale mark.
    if (row.kind == DeviceKind::mac) mac = row.reading;
  }
  const std::optional<Candidate> other = lowestOther(rows);

  std::string text;
  if (mac) {
    text = levelText(mac->level);
    // The other battery is added only when it is low. With the computer at 57 and the lowest other
    // battery above the limit or on power, the text is the computer's level alone.
    if (other && other->isLow()) text += std::string(kSeparator) + other->name + " " + levelText(other->level);
  } else {
    // Here the other battery is shown whether or not it is low. With no battery at all, the text
    // is levelText's placeholder for a missing level.
    text = other ? other->name + " " + levelText(other->level) : levelText(std::nullopt);
  }

  const bool isMacLow = mac && isOffPower(mac->state) && mac->level <= BatteryAlerts::kLowLevel;
  const char* className = "normal";
  // Low is tested before charging, so a computer that is charging still gets "low" when the other
  // battery is low. The computer's own low level counts only while it is off power.
  if (isMacLow || (other && other->isLow())) {
    className = "low";
  } else if (mac && mac->state == ChargeState::charging) {
    className = "charging";
  }

  std::string tooltip;
  for (const std::string& line : statusLines(rows, now, computerName)) {
    // The newline goes before every line but the first, so the tooltip doesn't end in an empty
    // row.
    if (!tooltip.empty()) tooltip += "\n";
    tooltip += line;
  }

  OrderedJson object = OrderedJson::object();
  // Escaping happens once, on the finished strings, because device names may contain markup
  // characters. The pieces are joined unescaped above; escaping them there too would show entities
  // to the user.
  object["text"] = escapeMarkup(text);
  object["tooltip"] = escapeMarkup(tooltip);
  object["class"] = className;
  // The percentage follows the computer even when the text also names a low battery. With neither
  // reading the key is left out, as no number would be true.
  if (mac) {
    object["percentage"] = mac->level;
  } else if (other) {
    object["percentage"] = other->level;
  }
  return object;
}

}  // namespace voltaro::probe

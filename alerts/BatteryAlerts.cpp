/*
 * Turns battery levels and charge states into low and full alerts, and into withdrawals once a
 * battery has moved well away from the state it was told about. The check methods skip readings
 * that are too old and hand the rest to shared rules, which compare them with the flags in
 * `memories`, flip those flags and collect the results in one Changes. Flags are set and cleared
 * at different levels, so a battery hovering around one threshold does not alert repeatedly.
 * Encoding and decoding carry the memories across restarts.
 */
#include "alerts/BatteryAlerts.h"

#include "base/Json.h"
#include "model/DeviceNames.h"

namespace voltaro {
namespace {

using Alert = BatteryAlerts::Alert;
using Memory = BatteryAlerts::Memory;

// The prefix keeps an accessory's subject apart from a device's, even if its match key were
// "iphone".
constexpr std::string_view kAccessoryPrefix = "accessory.";

// Who a notification is about: "Phone", "Tablet", "Watch", "This computer".
std::string_view alertName(DeviceKind kind) {
  return kind == DeviceKind::mac ? kThisComputerTitle : displayName(kind);
}

// An unknown state counts as off power here, so a device that does not tell its charge state can
// still alert as low.
bool isOffPower(ChargeState state) { return state == ChargeState::unknown || state == ChargeState::onBattery; }

// An age of exactly 1800 seconds is still fresh, and so is a reading dated later than `now`.
bool isFresh(AbsoluteTime updatedAt, AbsoluteTime now) {
  return !(now - updatedAt > BatteryAlerts::kFreshnessSeconds);
}

// The low rule shared by devices and accessories; `mayTurnLow` adds the
// device's power condition.
void checkLow(std::map<std::string, Memory>& memories, const std::string& subject, const std::string& name,
              std::int64_t level, bool mayTurnLow, BatteryAlerts::Changes& changes) {
  // Looked up with find, not operator[], because a new entry made here for a healthy battery would
  // hide the first sight from checkReading, and a device first seen full would alert.
  const auto it = memories.find(subject);
  if (it != memories.end() && it->second.isLow) {
    // A battery alerted at 20 stays low through 21 to 24, even while it charges, and is withdrawn
    // at 25. Only then can another fall to 20 alert again.
    if (level >= BatteryAlerts::kLowClearedLevel) {
      it->second.isLow = false;
      changes.withdrawals.push_back(notificationIdentifier(Alert::Kind::low, subject));
    }
  } else if (level <= BatteryAlerts::kLowLevel && mayTurnLow) {
    memories[subject].isLow = true;
    changes.alerts.push_back(Alert{Alert::Kind::low, subject, name, level});
  }
}

// The devices' rules for one fresh reading.
void checkReading(std::map<std::string, Memory>& memories, const std::string& subject, const std::string& name,
                  const BatteryReading& reading, bool checksLow, BatteryAlerts::Changes& changes) {
  // Runs before the lookup below. A new device that is low off power gets its entry here, and
  // since its state is then not full, skipping the first-sight branch loses nothing.
  if (checksLow) checkLow(memories, subject, name, reading.level, isOffPower(reading.state), changes);

  const bool isFull = reading.state == ChargeState::full;
  const auto it = memories.find(subject);
  if (it == memories.end()) {
    // First sight: remember the state without alerting.
    memories.emplace(subject, Memory{false, isFull});
  } else if (it->second.isFull) {
    // Cleared by level, not by unplugging: a device unplugged at 100 keeps the flag at 95 and
    // loses it at 90, so plugging it back in at 95 brings no second alert.
    if (reading.level <= BatteryAlerts::kFullClearedLevel) {
      it->second.isFull = false;
      changes.withdrawals.push_back(notificationIdentifier(Alert::Kind::full, subject));
    }
  } else if (isFull) {
    it->second.isFull = true;
    changes.alerts.push_back(Alert{Alert::Kind::full, subject, name, reading.level});
  }
}

}  // namespace

std::string desktopAlertSubject(std::string_view id) { return "desktop." + std::string(id); }

std::string alertSubject(DeviceKind kind) { return std::string(rawText(kind)); }

std::string accessoryAlertSubject(std::string_view name) { return std::string(kAccessoryPrefix) + matchKey(name); }

// Posting and withdrawing both build the identifier here from kind and subject, so a withdrawal
// names the same notification even after a restart.
std::string notificationIdentifier(Alert::Kind kind, std::string_view subject) {
  return std::string(kind == Alert::Kind::low ? "low." : "full.") + std::string(subject);
}

BatteryAlerts::Changes BatteryAlerts::checkDevices(const std::map<DeviceKind, BatteryReading>& readings,
                                                   std::optional<DeviceKind> skippedForLow, AbsoluteTime now) {
  Changes changes;
  // The map iterates in listing order: phone, tablet, watch, this computer.
  for (const auto& [kind, reading] : readings) {
    if (!isFresh(reading.updatedAt, now)) continue;
    // An empty `skippedForLow` equals no kind, so every device gets the low rule; a skipped device
    // still gets the full one.
    checkReading(memories, alertSubject(kind), std::string(alertName(kind)), reading, kind != skippedForLow, changes);
  }
  return changes;
}

BatteryAlerts::Changes BatteryAlerts::checkNamed(const std::vector<NamedReading>& readings, AbsoluteTime now) {
  Changes changes;
  for (const NamedReading& named : readings) {
    if (!isFresh(named.reading.updatedAt, now)) continue;
    checkReading(memories, desktopAlertSubject(named.id), named.name, named.reading, true, changes);
  }
  return changes;
}

BatteryAlerts::Changes BatteryAlerts::checkAccessories(const std::vector<ConnectedAccessory>& accessories,
                                                       AbsoluteTime now) {
  // Accessories whose names share a match key share one subject, so only the lowest level is
  // checked. Checked one after the other, levels of 15 and 60 would alert and withdraw in the same
  // pass.
  struct Lowest {
    std::int64_t level;
    std::string name;
  };
  // Ordered by subject text: the walking order.
  std::map<std::string, Lowest> lowest;
  for (const ConnectedAccessory& connected : accessories) {
    if (!isFresh(connected.updatedAt, now)) continue;
    const auto level = shownLevel(connected.accessory);
    if (!level) continue;
    const std::string subject = accessoryAlertSubject(connected.accessory.name);
    const auto it = lowest.find(subject);
    if (it == lowest.end()) {
      lowest.emplace(subject, Lowest{*level, connected.accessory.name});
    } else if (*level < it->second.level) {
      // Replaced only by a strictly lower level, so on a tie the accessory listed first gives the
      // alert its name.
      it->second = Lowest{*level, connected.accessory.name};
    }
  }

  Changes changes;
  // Accessories have no charge state: low alerts even while charging, never full ones.
  for (const auto& [subject, kept] : lowest) checkLow(memories, subject, kept.name, kept.level, true, changes);
  return changes;
}

std::string encodeBatteryAlerts(const BatteryAlerts& alerts) {
  OrderedJson memories = OrderedJson::object();
  for (const auto& [subject, memory] : alerts.memories) {
    OrderedJson entry = OrderedJson::object();
    entry["isLow"] = memory.isLow;
    entry["isFull"] = memory.isFull;
    memories[subject] = std::move(entry);
  }
  OrderedJson document = OrderedJson::object();
  document["memories"] = std::move(memories);
  return dumpJson(document);
}

std::optional<BatteryAlerts> decodeBatteryAlerts(std::string_view text) {
  const auto json = parseJson(text);
  if (!json) return std::nullopt;
  const auto memories = jsonField<Json>(*json, "memories");
  if (!memories.value || !memories.value->is_object()) return std::nullopt;
  BatteryAlerts alerts;
  for (const auto& [subject, value] : memories.value->items()) {
    JsonDecoder decoder(value);
    Memory memory;
    memory.isLow = decoder.required<bool>("isLow");
    memory.isFull = decoder.required<bool>("isFull");
    // One malformed entry rejects the whole text, so the caller never starts from half a memory.
    if (!decoder.ok()) return std::nullopt;
    alerts.memories.emplace(subject, memory);
  }
  return alerts;
}

}  // namespace voltaro
